/*
 * Turns the mission records into a graph of nodes and back, while nrbf::readGraph and
 * nrbf::writeGraph deal with the bytes. Decoder walks down from the root list through missions and
 * level lists to levels, and keeps what it built by node index. Encoder walks the same way and
 * keeps the node numbers by record address, adding children before the node that refers to them.
 * Both rely on missionSchema(): the order of its classes and members fixes the class numbers and
 * the places in `values`.
 */
#include "progress/mission_data_file.h"

#include "platform/nrbf/nrbf_reader.h"
#include "platform/nrbf/nrbf_writer.h"

#include <stdexcept>
#include <unordered_map>

namespace progress {

namespace nrbf = platform::nrbf;

namespace {

// Class numbers are positions in the class list of missionSchema(), and they also index
// emptyArrays_, so a change of order there must be made here too.
constexpr std::uint32_t kMission = 0;
constexpr std::uint32_t kLevel = 1;

using LevelList = RecordList<DataManager::LevelData>;

// Graph to records: one record per node, so sharing stays sharing.
class Decoder {
public:
    // The graph is held by reference and must outlive the decoder. made_ gets one empty slot per
    // node, so a Ref serves directly as its index.
    explicit Decoder(const nrbf::Graph& graph) : graph_(graph), made_(graph.nodes.size()) {}

    DataManager::MissionListPtr missions(nrbf::Ref list) {
        return entries<DataManager::MissionData>(list, [this](nrbf::Ref r) { return mission(r); });
    }

private:
    // The list is sized by the node's size and its capacity comes from the array's length. Slots
    // without an entry stay null: size 3, length 4 and entries at 0 and 2 give [a, null, b] with
    // capacity 4. The writes are unchecked, so each entry index must be below the size.
    template <class T, class Make>
    std::shared_ptr<RecordList<T>> entries(nrbf::Ref listRef, Make make) {
        if (auto known = find<RecordList<T>>(listRef)) return known;
        const auto& node = std::get<nrbf::ListNode>(graph_.nodes[static_cast<std::size_t>(listRef)]);
        const auto& items = std::get<nrbf::ArrayNode>(graph_.nodes[static_cast<std::size_t>(node.items)]);
        auto list = std::make_shared<RecordList<T>>();
        list->capacity = items.length;
        list->version = node.version;
        list->items.resize(static_cast<std::size_t>(node.size));
        for (const auto& e : items.entries) list->items[static_cast<std::size_t>(e.index)] = make(e.target);
        // Storing the list only after filling it is enough, because the walk goes down from
        // missions to levels and a level refers to nothing further.
        made_[static_cast<std::size_t>(listRef)] = list;
        return list;
    }

    std::shared_ptr<DataManager::MissionData> mission(nrbf::Ref r) {
        if (auto known = find<DataManager::MissionData>(r)) return known;
        const auto& node = std::get<nrbf::ObjectNode>(graph_.nodes[static_cast<std::size_t>(r)]);
        auto m = std::make_shared<DataManager::MissionData>();
        m->ID = node.values[0];
        // A null reference stays a null list, which is kept apart from a list without entries.
        m->levelsData = node.values[1] == nrbf::kNull
                            ? nullptr
                            : entries<DataManager::LevelData>(node.values[1], [this](nrbf::Ref l) { return level(l); });
        made_[static_cast<std::size_t>(r)] = m;
        return m;
    }

    std::shared_ptr<DataManager::LevelData> level(nrbf::Ref r) {
        if (auto known = find<DataManager::LevelData>(r)) return known;
        const auto& node = std::get<nrbf::ObjectNode>(graph_.nodes[static_cast<std::size_t>(r)]);
        auto l = std::make_shared<DataManager::LevelData>(DataManager::LevelData{node.values[0], node.values[1] != 0});
        made_[static_cast<std::size_t>(r)] = l;
        return l;
    }

    template <class T>
    std::shared_ptr<T> find(nrbf::Ref r) const {
        // The cast is unchecked, so a node must be asked for with the same record type each time.
        // An empty slot gives a null pointer, meaning not made yet.
        return std::static_pointer_cast<T>(made_[static_cast<std::size_t>(r)]);
    }

    const nrbf::Graph& graph_;
    std::vector<std::shared_ptr<void>> made_;  // per node: the record made from it
};

// Records to graph: a record met again is the node made for it.
class Encoder {
public:
    // The graph is moved out at the end, so one Encoder serves one run.
    nrbf::Graph run(const DataManager::MissionList& missions) {
        graph_.root = list(&missions, kMission, [this](const auto& m) { return mission(m); });
        return std::move(graph_);
    }

private:
    nrbf::Ref add(nrbf::Node node) {
        graph_.nodes.push_back(std::move(node));
        return static_cast<nrbf::Ref>(graph_.nodes.size() - 1);
    }

    template <class T, class Make>
    nrbf::Ref list(const RecordList<T>* records, std::uint32_t elementClass, Make make) {
        if (const auto it = nodes_.find(records); it != nodes_.end()) return it->second;
        if (records->capacity < records->Count())
            throw std::invalid_argument("a list of " + std::to_string(records->Count()) +
                                        " entries has a capacity of " + std::to_string(records->capacity));
        nrbf::ArrayNode items;
        items.elementClass = elementClass;
        items.length = records->capacity;
        // Null records get no entry; the stored index keeps their place. [a, null, b] gives
        // entries 0 and 2, and decoding restores the gap.
        for (std::size_t i = 0; i < records->items.size(); ++i)
            if (records->items[i]) items.entries.push_back({static_cast<std::int32_t>(i), make(records->items[i])});
        nrbf::Ref array;
        if (records->capacity == 0) {
            // List<T>'s one shared empty array
            nrbf::Ref& empty = emptyArrays_[elementClass];
            // The check above means capacity 0 implies no records, so the array is truly empty and
            // can be shared. The first such list adds it and later ones of the same element class
            // reuse its Ref.
            if (empty == nrbf::kNull) empty = add(std::move(items));
            array = empty;
        } else {
            array = add(std::move(items));
        }
        const nrbf::Ref node = add(nrbf::ListNode{elementClass, array, records->Count(), records->version});
        nodes_.emplace(records, node);
        return node;
    }

    nrbf::Ref mission(const std::shared_ptr<DataManager::MissionData>& m) {
        if (const auto it = nodes_.find(m.get()); it != nodes_.end()) return it->second;
        const nrbf::Ref levels =
            m->levelsData ? list(m->levelsData.get(), kLevel, [this](const auto& l) { return level(l); }) : nrbf::kNull;
        const nrbf::Ref node = add(nrbf::ObjectNode{kMission, {m->ID, levels}});
        nodes_.emplace(m.get(), node);
        return node;
    }

    nrbf::Ref level(const std::shared_ptr<DataManager::LevelData>& l) {
        if (const auto it = nodes_.find(l.get()); it != nodes_.end()) return it->second;
        const nrbf::Ref node = add(nrbf::ObjectNode{kLevel, {l->ID, l->isLocked ? 1 : 0}});
        nodes_.emplace(l.get(), node);
        return node;
    }

    nrbf::Graph graph_;
    // Keyed by address alone, so the records must stay alive and in place during the run.
    std::unordered_map<const void*, nrbf::Ref> nodes_;
    nrbf::Ref emptyArrays_[2] = {nrbf::kNull, nrbf::kNull};
};

}  // namespace

const nrbf::Schema& missionSchema() {
    // `values[0]` and `values[1]` in both directions follow this member order.
    static const nrbf::Schema schema{
        {{"DataManager+MissionData", {{"ID", nrbf::MemberType::Int32}, {"levelsData", nrbf::MemberType::List, kLevel}}},
         {"DataManager+LevelData", {{"ID", nrbf::MemberType::Int32}, {"isLocked", nrbf::MemberType::Boolean}}}},
        kMission,
        kMissionLibrary};
    return schema;
}

DataManager::MissionListPtr decodeMissions(std::span<const std::uint8_t> bytes, std::string& error) {
    const nrbf::ReadResult read = nrbf::readGraph(bytes, missionSchema());
    // `error` is written only on refusal; after a success it keeps its former content.
    if (!read.ok()) {
        error = read.refusal->message();
        return nullptr;
    }
    return Decoder(read.graph).missions(read.graph.root);
}

std::vector<std::uint8_t> encodeMissions(const DataManager::MissionList& missions) {
    return nrbf::writeGraph(Encoder().run(missions), missionSchema());
}

}  // namespace progress
