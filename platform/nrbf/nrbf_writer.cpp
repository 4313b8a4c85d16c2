/*
 * Turns a graph into bytes by working through a queue of nodes that have an id but no record yet.
 * Writing a record calls reference() for what it points at, which numbers a new target and queues
 * it, so records come out in numbering order and none is written inside another. One counter
 * serves objects and the library alike, so the order of calls decides the ids in the output:
 * moving a call to library() or reference() changes the file. The bytes gather in one buffer that
 * is handed over at the end, and a throw on the way discards them.
 */
#include "platform/nrbf/nrbf_writer.h"

#include "platform/nrbf/nrbf_records.h"

#include <deque>
#include <stdexcept>
#include <string>

namespace platform::nrbf {

namespace {

// Same order as the type codes and the values that the list record writes below; change all three
// together.
constexpr const char* kListMembers[] = {"_items", "_size", "_version"};

// Good for one run: the ids, the queue and the buffer are used up by it. The graph and the schema
// are held by reference and must outlive the object.
class Writer {
public:
    Writer(const Graph& graph, const Schema& schema)
        : graph_(graph),
          schema_(schema),
          ids_(graph.nodes.size(), 0),
          listMetadata_(schema.classes.size(), 0),
          objectMetadata_(schema.classes.size(), 0) {}

    std::vector<std::uint8_t> run() {
        // isList also checks the range, so an empty graph or a null root ends here, before the
        // index below is used.
        if (!isList(graph_.root)) throw std::logic_error("the root is not a list");
        // The root is numbered by hand because nothing refers to it. It takes id 1, which the
        // header repeats; in the usual start the library then takes 2 and the root's item array 3.
        ids_[static_cast<std::size_t>(graph_.root)] = nextId_++;
        queue_.push_back(graph_.root);
        byte(code::kHeader);
        int32(1);   // root id
        int32(-1);  // header id, as BinaryFormatter writes it
        int32(1);
        int32(0);
        while (!queue_.empty()) {
            const Ref node = queue_.front();
            queue_.pop_front();
            // The node's variant type picks one of the three record overloads. They only queue
            // what they refer to, so a deep graph does not deepen the call stack.
            std::visit([&](const auto& n) { record(node, n); }, graph_.nodes[static_cast<std::size_t>(node)]);
        }
        byte(code::kMessageEnd);
        return std::move(out_);
    }

private:
    bool isList(Ref r) const {
        return r >= 0 && static_cast<std::size_t>(r) < graph_.nodes.size() &&
               std::holds_alternative<ListNode>(graph_.nodes[static_cast<std::size_t>(r)]);
    }
    std::int32_t id(Ref node) const { return ids_[static_cast<std::size_t>(node)]; }

    // BinaryFormatter's object ids come from one counter, which also moves
    // on a further reference to an object it has already numbered, unless
    // that object is the one the reference just before named (nulls aside).
    void reference(Ref target) {
        // Tested before the target is used as an index; this also rejects a null, so callers must
        // write nulls themselves.
        if (target < 0 || static_cast<std::size_t>(target) >= graph_.nodes.size())
            throw std::logic_error("a reference leaves the graph");
        std::int32_t& known = ids_[static_cast<std::size_t>(target)];
        if (known == 0) {
            known = nextId_++;
            queue_.push_back(target);
        } else if (target != lastReference_) {
            // With A numbered 4 and B 5, a second reference to A straight after B still writes 4
            // but moves the counter from 6 to 7, so the next new object becomes 7. A second
            // reference straight after A's own leaves it at 6.
            ++nextId_;
        }
        lastReference_ = target;
        byte(code::kMemberReference);
        int32(known);
    }

    // The first call writes a whole record of its own, so a caller must ask for the id before the
    // first byte of its own record; later calls only return the id.
    std::int32_t library() {
        if (libraryId_ == 0) {
            libraryId_ = nextId_++;
            byte(code::kBinaryLibrary);
            int32(libraryId_);
            string(schema_.library);
        }
        return libraryId_;
    }

    void record(Ref node, const ListNode& list) {
        // A reference into the table: setting it below makes this list the one that later lists of
        // the same element class name as their description.
        std::int32_t& metadata = listMetadata_.at(list.elementClass);
        const std::string& element = schema_.classes.at(list.elementClass).name;
        if (metadata == 0) {
            const std::int32_t lib = library();
            metadata = id(node);
            byte(code::kSystemClassWithMembersAndTypes);
            int32(id(node));
            string(listTypeName(element, schema_.library));
            int32(3);
            for (const char* m : kListMembers) string(m);
            byte(code::kTypeClass);
            byte(code::kTypePrimitive);
            byte(code::kTypePrimitive);
            string(element + "[]");
            int32(lib);
            byte(code::kInt32);
            byte(code::kInt32);
        } else {
            byte(code::kClassWithId);
            int32(id(node));
            int32(metadata);
        }
        reference(list.items);
        int32(list.size);
        int32(list.version);
    }

    void record(Ref node, const ArrayNode& array) {
        const std::int32_t lib = library();
        byte(code::kBinaryArray);
        int32(id(node));
        byte(code::kArraySingle);
        int32(1);  // rank
        int32(array.length);
        byte(code::kTypeClass);
        string(schema_.classes.at(array.elementClass).name);
        int32(lib);
        std::int32_t next = 0;
        for (const auto& e : array.entries) {
            // One test catches unsorted, repeated and negative indexes, since next starts at 0 and
            // stays one past the last entry.
            if (e.index < next || e.index >= array.length) throw std::logic_error("array entries out of order");
            nulls(e.index - next);
            reference(e.target);
            next = e.index + 1;
        }
        // The slots after the last entry. With length 8 and entries at 2 and 3, the calls are
        // nulls(2), nulls(0) and nulls(4), and the zero writes nothing.
        nulls(array.length - next);
    }

    // Picks the shortest form: one byte for a single null, two for 2 to 255, five from 256 on,
    // where the count no longer fits a byte.
    void nulls(std::int32_t count) {
        if (count <= 0) return;
        if (count == 1) {
            byte(code::kObjectNull);
        } else if (count < 256) {
            byte(code::kObjectNullMultiple256);
            byte(static_cast<std::uint8_t>(count));
        } else {
            byte(code::kObjectNullMultiple);
            int32(count);
        }
    }

    void record(Ref node, const ObjectNode& object) {
        const ClassShape& shape = schema_.classes.at(object.classIndex);
        // The value loop below indexes both vectors by the member's position, so their sizes must
        // agree.
        if (object.values.size() != shape.members.size())
            throw std::logic_error("an object's values do not fit its class");
        std::int32_t& metadata = objectMetadata_.at(object.classIndex);
        if (metadata == 0) {
            const std::int32_t lib = library();
            metadata = id(node);
            byte(code::kClassWithMembersAndTypes);
            int32(id(node));
            string(shape.name);
            int32(static_cast<std::int32_t>(shape.members.size()));
            for (const auto& m : shape.members) string(m.name);
            // The type codes of all members come first, then the details of all, so these two
            // loops cannot be merged. An Int32 and a List give 0, 3, then 8 and the list's type
            // name.
            for (const auto& m : shape.members)
                byte(m.type == MemberType::List ? code::kTypeSystemClass : code::kTypePrimitive);
            for (const auto& m : shape.members) {
                if (m.type == MemberType::Int32) byte(code::kInt32);
                else if (m.type == MemberType::Boolean) byte(code::kBoolean);
                else string(listTypeName(schema_.classes.at(m.listClass).name, schema_.library));
            }
            int32(lib);
        } else {
            byte(code::kClassWithId);
            int32(id(node));
            int32(metadata);
        }
        for (std::size_t i = 0; i < shape.members.size(); ++i) {
            const std::int32_t v = object.values[i];
            switch (shape.members[i].type) {
                case MemberType::Int32: int32(v); break;
                case MemberType::Boolean: byte(v ? 1 : 0); break;
                case MemberType::List:
                    // Leaves lastReference_ alone, so a null between two references to one object
                    // does not move the id counter.
                    if (v == kNull) byte(code::kObjectNull);
                    else reference(v);
                    break;
            }
        }
    }

    void byte(std::uint8_t b) { out_.push_back(b); }
    // Low byte first, whatever the machine's own order: 256 gives 00 01 00 00, and -1 gives four
    // FF bytes.
    void int32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(u >> shift));
    }
    // LengthPrefixedString: the UTF-8 byte count in 7-bit groups, low first.
    void string(const std::string& s) {
        auto n = static_cast<std::uint32_t>(s.size());
        while (n >= 0x80) {
            // The high bit says that another group follows. A length of 300 gives AC 02; an empty
            // string is a single 0.
            out_.push_back(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.end());
    }

    const Graph& graph_;
    const Schema& schema_;
    std::vector<std::int32_t> ids_;             // per node; 0 until numbered
    std::vector<std::int32_t> listMetadata_;    // per element class: id of its first list
    std::vector<std::int32_t> objectMetadata_;  // per class: id of its first object
    std::deque<Ref> queue_;
    // Starts at 1 because 0 means "not numbered yet" in the tables and in libraryId_.
    std::int32_t nextId_ = 1;
    std::int32_t libraryId_ = 0;
    Ref lastReference_ = kNull;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> writeGraph(const Graph& graph, const Schema& schema) { return Writer(graph, schema).run(); }

}  // namespace platform::nrbf
