#include "lab/session/recording_compare.h"

std::vector<HostCheckpointHashes> ExpectedCheckpoints(const Recording& recording) {
    std::vector<HostCheckpointHashes> expected;
    for (const RecordingCheckpoint& checkpoint : recording.checkpoints) {
        HostCheckpointHashes hashes{};
        hashes.frame = static_cast<std::int32_t>(checkpoint.frame);
        for (int g = 0; g < kStateGroupCount; ++g) hashes.group[g] = checkpoint.hashes.group[g];
        expected.push_back(hashes);
    }
    return expected;
}

namespace {

// The recording's values at checkpoint `index`, walking forward only.
bool RecordedValues(RecordingComparer* c, std::size_t index, std::string* why) {
    while (c->walk.next <= index) {
        if (!WalkRecordingValues(*c->recording, &c->walk, &c->then, why)) return false;
    }
    return true;
}

}  // namespace

void CompareCheckpoint(RecordingComparer* c, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    const auto& checkpoints = c->recording->checkpoints;
    std::size_t index = 0;
    while (index < checkpoints.size() && checkpoints[index].frame != static_cast<std::uint32_t>(checkpoint.hashes.frame)) {
        ++index;
    }
    if (index >= checkpoints.size()) return;
    ++c->compared;
    if (!checkpoint.differs) return;
    CheckpointDifferences differences{checkpoint.hashes.frame, {}, {}};
    std::string why;
    const bool comparable = checkpoint.valueCount > 0 && RecordedValues(c, index, &why);
    if (comparable) StateValuesFromWire(checkpoint.groupSizes, values, &c->now);
    for (int g : kGroupReportOrder) {
        if (checkpoint.hashes.group[g] == checkpoints[index].hashes.group[g]) continue;
        GroupDifferences group{g, {}, 0};
        if (comparable) group.fields = ListDifferences(g, c->then.groups[g], c->now.groups[g], c->fieldsKept, &group.total);
        differences.groups.push_back(group);
    }
    if (!comparable) differences.note = why.empty() ? "the recording keeps no values to compare" : why;
    c->differences.push_back(differences);
}

std::string DescribeFirstRecordingDifference(const std::vector<CheckpointDifferences>& differences) {
    if (differences.empty() || differences.front().groups.empty()) return {};
    const CheckpointDifferences& first = differences.front();
    const GroupDifferences& group = first.groups.front();
    const bool plural = group.group == kGroupPlayerShots || group.group == kGroupBossShots;
    std::string text = "frame " + std::to_string(first.frame) + ": " + StateGroupName(group.group) +
                       (plural ? " differ" : " differs");
    if (!group.fields.empty()) {
        text += "; " + group.fields.front();
    } else if (!first.note.empty()) {
        text += "; " + first.note;
    }
    return text;
}

std::string ListRecordingDifferences(const std::vector<CheckpointDifferences>& differences) {
    std::string text;
    for (const CheckpointDifferences& checkpoint : differences) {
        text += "frame " + std::to_string(checkpoint.frame) + ":";
        for (const GroupDifferences& group : checkpoint.groups) text += std::string(" ") + StateGroupName(group.group) + ";";
        text.back() = '\n';
        if (!checkpoint.note.empty()) text += "  " + checkpoint.note + "\n";
        for (const GroupDifferences& group : checkpoint.groups) {
            for (const std::string& field : group.fields) text += "  " + field + "\n";
            if (group.total > group.fields.size()) {
                text += "  and " + std::to_string(group.total - group.fields.size()) + " more of the " +
                        StateGroupName(group.group) + "\n";
            }
        }
    }
    return text;
}
