/*
 * Builds conversion tasks from list rows and the settings: each task's output path, formats,
 * expected sample count and loudness choices, the batch's album numbers, and the shard key that
 * splits a library between runs. BuildConversionTasks removes dead rows and picks the rows to use,
 * BuildTaskList makes a task of each readable row, sums expected samples and numbers albums, and
 * BuildTask fills one task, shaping its output through the chosen format.
 */
#include "batch/TaskBuilder.h"

#include <map>
#include <utility>

#include "base/Files.h"
#include "base/Strings.h"
#include "engine/Formats.h"
#include "filelist/FileListOps.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

namespace {

// A folder below the scan root it was found under ("" for a file added by
// itself, whose root is empty).
std::string FolderBelow(const std::string& folder, const std::string& root)
{
    // The root must end in "/" and the folder must be longer than it and start with it: root
    // "/music/" and folder "/music/a/b/" give "a/b/"; the root itself gives "".
    if (root.empty() || root.back() != '/' || folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0)
        return {};
    return folder.substr(root.size());
}

// The source's folder below its scan root when outputs keep the folder
// structure ("" otherwise, and for files added by themselves).
std::string MirroredFolder(const std::string& folder, const AudioFileInfo& info, const AppSettings& s)
{
    return s.MirrorFolders ? FolderBelow(folder, info.scanRoot) : std::string();
}

// The output folder as a folder, whether or not it was written with its "/".
std::string AsFolder(const std::string& folder)
{
    // An empty folder stays empty instead of becoming "/".
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

} // namespace

CConversionTask BuildTask(const FileRow& row, const AppSettings& s)
{
    return BuildTask(row.Folder(), row.Name(), row.info, s);
}

CConversionTask BuildTask(const std::string& folder, const std::string& name, const AudioFileInfo& info,
                          const AppSettings& s)
{
    CConversionTask t;
    t.m_sourcePath = folder + name;

    // song.wma -> song.mp3; a name without a dot gets ".mp3" appended.
    const size_t dot = name.rfind('.');
    // Only the last dot counts: "a.b.flac" becomes "a.b." plus the output extension.
    const std::string base =
        (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + OutputExtension(s.OutputFormat);
    // With SameAsSrc the output sits beside its source and no mirroring applies; otherwise it goes
    // in DesDir, below the source's folder under the scan root when MirrorFolders is set.
    t.m_outputPath = (s.SameAsSrc ? folder : AsFolder(s.DesDir) + MirroredFolder(folder, info, s)) + base;

    t.m_sourceType = info.type;
    t.m_sourceRate = int(info.sampleRate);
    t.m_sourceChannels = int(info.channels);
    t.m_sourceTags = info.tagKinds;
    t.m_sourceSamples = info.totalSamples;
    t.m_outputFormat = AudioFormatFromCode(s.OutputFormat);

    t.m_encoder = EncoderChoiceFrom(s);
    // A known format sets the output's shape; without one the output keeps the source's rate and
    // channels.
    if (const OutputFormat* format = FindOutputFormat(t.m_outputFormat)) {
        format->Shape(t);
    } else {
        t.m_outputChannels = t.m_sourceChannels;
        t.m_outputRate = t.m_sourceRate;
    }

    // Output samples per source sample, over every channel: 44100 Hz stereo to 22050 Hz mono gives
    // 0.25.
    t.m_sampleRatio = (double(unsigned(t.m_outputRate)) * double(unsigned(t.m_outputChannels))) /
                      (double(info.sampleRate) * double(info.channels));
    uint64_t expected = uint64_t(double(info.totalSamples) * t.m_sampleRatio);
    // Rounded down to whole frames: 1001 expected samples on 2 channels become 1000.
    if (t.m_outputChannels > 0)
        expected -= expected % uint64_t(t.m_outputChannels);
    t.m_expectedSamples = expected;
    t.m_needsResample = t.m_sourceRate != t.m_outputRate || t.m_sourceChannels != t.m_outputChannels;

    t.m_tags = info.tags;
    t.m_keepAllTags = s.KeepAllTags != 0;
    t.m_loudness = LoudnessTags(s.LoudnessTags);
    t.m_normalize = LoudnessTags(s.Normalize);
    return t;
}

void AssignAlbums(std::vector<CConversionTask>& tasks)
{
    std::map<std::pair<std::string, std::string>, int> ids;
    // Ids start at 0 and follow first appearance: folders A, A, B with tags x, y, x give 0, 1, 2.
    for (CConversionTask& t : tasks)
        t.m_album = ids.try_emplace({FolderOf(t.m_sourcePath), t.m_tags.album}, int(ids.size())).first->second;
}

std::string ShardKey(const std::string& folder, const std::string& name, const std::string& scanRoot,
                     const AppSettings& s)
{
    // The folder below the root counts only when the output path keeps it, so the key follows the
    // output's name.
    const std::string below = s.MirrorFolders || s.SameAsSrc ? FolderBelow(folder, scanRoot) : std::string();
    // With album work the name is left out, so all of a folder's files share one shard.
    if (LoudnessTags(s.LoudnessTags) == LoudnessTags::Album || LoudnessTags(s.Normalize) == LoudnessTags::Album)
        return below;
    const size_t dot = name.rfind('.');
    // The extension is dropped since every output takes the same one: song.flac and song.wav share
    // the key "song" and so a shard.
    return below + (dot == std::string::npos ? name : name.substr(0, dot));
}

unsigned ShardOfKey(const std::string& key, unsigned count)
{
    // A count of 0 gives shard 0 instead of dividing by zero.
    return count ? unsigned(Fnv1a64(key, true) % count) : 0;
}

BatchPolicy PolicyFromSettings(const AppSettings& s)
{
    BatchPolicy policy;
    policy.stopOnFailure = s.StopOnFailure != 0;
    // Only the value 1 of WhenOutputExists means skipping.
    policy.skipExisting = s.WhenOutputExists == 1;
    policy.verify = s.Verify != 0;
    return policy;
}

TaskList BuildTaskList(const std::vector<TaskRow>& rows, const AppSettings& s, bool plan)
{
    TaskList list;
    list.policy = PolicyFromSettings(s);
    for (const TaskRow& row : rows) {
        // An unreadable row gets no task and adds nothing to the total.
        if (row.info->unreadable) {
            list.notReadable.push_back(row.folder + row.name);
            continue;
        }
        list.tasks.push_back(BuildTask(row.folder, row.name, *row.info, s));
        list.batchSamplesTotal += list.tasks.back().m_expectedSamples;
    }
    // Numbered over the whole list, so album ids are unique within the batch.
    AssignAlbums(list.tasks);
    if (!plan && !list.tasks.empty() && !s.SameAsSrc && !PathExists(s.DesDir))
        CreateFolderRecursive(s.DesDir); // a failure is reported per task by the batch
    return list;
}

TaskList BuildConversionTasks(std::vector<FileRow>& rows, FileTotals& totals, const AppSettings& s, bool selectedOnly,
                              bool plan)
{
    // Dead rows go first, so the info pointers taken below point into the rows that are left.
    RemoveDeadRows(rows, totals);
    std::vector<TaskRow> chosen;
    for (const FileRow& row : rows)
        if (!selectedOnly || row.selected)
            chosen.push_back({row.Folder(), row.Name(), &row.info});
    return BuildTaskList(chosen, s, plan);
}

std::vector<std::string> TaskList::Sources() const
{
    std::vector<std::string> sources;
    sources.reserve(tasks.size());
    for (const CConversionTask& task : tasks)
        sources.push_back(task.m_sourcePath);
    return sources;
}
