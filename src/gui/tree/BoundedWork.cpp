#include "gui/tree/BoundedWork.h"

CBoundedWork::CBoundedWork()
    : m_late(this, [](std::function<void()>& call) { call(); }), m_shared(std::make_shared<Shared>())
{
    m_shared->late = m_late.Sender();
}

// Work still running finds the inbox closed: its late result goes nowhere.
CBoundedWork::~CBoundedWork() = default;
