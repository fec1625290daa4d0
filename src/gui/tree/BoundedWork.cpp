#include "gui/tree/BoundedWork.h"

CBoundedWork::CBoundedWork() : m_shared(std::make_shared<Shared>()) { m_shared->receiver = this; }

CBoundedWork::~CBoundedWork()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->receiver = nullptr;
    m_shared->ready.clear();
}

void CBoundedWork::DrainLate()
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        calls.swap(m_shared->ready);
    }
    for (const std::function<void()>& call : calls)
        call();
}
