/*
 * Turns a byte stream into a Graph in three passes whose order matters. Records are first read
 * front to back into nodes, with references kept as file ids, since a reference may come before
 * its object. resolve() then swaps those ids for node indexes and checks the kind and class of
 * each target. walk() last follows the indexes from the root and checks the shape of the whole.
 * The first mismatch throws Refused, which readGraph() turns into a refusal with a byte offset.
 */
#include "platform/nrbf/nrbf_reader.h"

#include "platform/nrbf/nrbf_records.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace platform::nrbf {

std::string Refusal::message() const {
    // Room for the longest case: 20 decimal and 16 hex digits come to 50 characters with the words
    // around them.
    char where[64];
    std::snprintf(where, sizeof where, " at byte %zu (0x%zx)", offset, offset);
    return what + where;
}

namespace {

// Must stay equal to the opening that listTypeName() builds; listElementClass() cuts exactly this
// many characters off the front.
constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";
// The order is a rule: a list record must name its members so, and values() reads their values in
// the same order.
constexpr const char* kListMembers[] = {"_items", "_size", "_version"};

// Carries a refusal from any depth of Reader up to readGraph(), the one place that catches it.
struct Refused {
    Refusal refusal;
};

// The type byte is the index, so the three nullptr entries at 18 to 20 keep MethodCall at 21. Type
// 9 gives "record 0x09 (MemberReference)", type 19 "unknown record type 0x13".
std::string recordName(std::uint8_t type) {
    static constexpr const char* names[] = {"SerializedStreamHeader",
                                            "ClassWithId",
                                            "SystemClassWithMembers",
                                            "ClassWithMembers",
                                            "SystemClassWithMembersAndTypes",
                                            "ClassWithMembersAndTypes",
                                            "BinaryObjectString",
                                            "BinaryArray",
                                            "MemberPrimitiveTyped",
                                            "MemberReference",
                                            "ObjectNull",
                                            "MessageEnd",
                                            "BinaryLibrary",
                                            "ObjectNullMultiple256",
                                            "ObjectNullMultiple",
                                            "ArraySinglePrimitive",
                                            "ArraySingleObject",
                                            "ArraySingleString",
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            "MethodCall",
                                            "MethodReturn"};
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", type);
    const char* name = type < std::size(names) ? names[type] : nullptr;
    return name ? std::string("record ") + hex + " (" + name + ")" : std::string("unknown record type ") + hex;
}

std::string quoted(std::string_view s) {
    // Names from the file go into messages shortened and without control bytes.
    std::string out = "'";
    // The limit counts bytes, so the result is at most 125 long: 120 kept bytes, three dots and
    // two quotes.
    for (std::size_t i = 0; i < s.size() && i < 120; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    if (s.size() > 120) out += "...";
    return out + "'";
}

// The element class of a generic list type name, under any library; -1 when
// the name is not a list of a schema class.
int listElementClass(std::string_view name, const Schema& schema) {
    // Passing both tests also means the name is long enough for the subtraction below: the prefix
    // ends in "[[", so a closing "]]" cannot overlap it.
    if (!name.starts_with(kListPrefix) || !name.ends_with("]]")) return -1;
    std::string_view inner = name.substr(kListPrefix.size(), name.size() - kListPrefix.size() - 2);
    // The class name ends at the first comma: "Outer+Inner, Lib, Version=1" gives "Outer+Inner".
    // Without a comma the whole inner text is the class name.
    const auto comma = inner.find(',');
    const std::string_view library = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma);
    // Brackets here mean more than one type argument, as in "[[A, L],[B, L]]", whose inner text is
    // "A, L],[B, L". Looking at the class name alone would take that for a list of A.
    if (library.find_first_of("[]") != std::string_view::npos) return -1;
    inner = inner.substr(0, comma);
    for (std::size_t i = 0; i < schema.classes.size(); ++i)
        if (schema.classes[i].name == inner) return static_cast<int>(i);
    return -1;
}

// Matches the full name byte for byte and gives the index in Schema::classes, or -1.
int schemaClass(std::string_view name, const Schema& schema) {
    for (std::size_t i = 0; i < schema.classes.size(); ++i)
        if (schema.classes[i].name == name) return static_cast<int>(i);
    return -1;
}

// Good for one run: the position, the tables and the graph are used up by it. Bytes and schema are
// not copied, so both must outlive the reader.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const Schema& schema) : bytes_(bytes), schema_(schema) {}

    // Each record() call takes at least one byte or throws, so the loop ends on any input.
    Graph run() {
        header();
        while (!ended_) record();
        if (pos_ != bytes_.size())
            refuse(pos_,
                   "the end record is not the last byte (" + std::to_string(bytes_.size() - pos_) + " more follow)");
        resolve();
        walk();
        // graph_ is a member, so a plain return would copy every node.
        return std::move(graph_);
    }

private:
    // What a class record with member types described.
    struct Metadata {
        bool isList;
        // For a list the class of its elements, for an object its own class.
        std::uint32_t classIndex;
    };
    // A reference read into a node, by file id, resolved when all is read.
    struct Pending {
        // An index and not a pointer, because graph_.nodes may move its nodes while it grows.
        std::uint32_t node;
        std::uint32_t slot;  // list: 0; array: entry index; object: member index
        // Where the reference starts in the file, so that resolve() can still point there in a
        // refusal.
        std::size_t offset;
    };

    // Marked as not returning, which lets reference() end on a call to it without giving a value.
    [[noreturn]] void refuse(std::size_t offset, std::string what) { throw Refused{{offset, std::move(what)}}; }

    // Cannot wrap: each move of pos_ comes after a check that the bytes are there, so pos_ never
    // passes the end.
    std::size_t left() const { return bytes_.size() - pos_; }
    void need(std::size_t n, const char* what) {
        // A cut-off file is reported at its end, not where the unfinished field starts.
        if (left() < n) refuse(bytes_.size(), std::string("the file ends inside ") + what);
    }
    std::uint8_t u8(const char* what) {
        need(1, what);
        return bytes_[pos_++];
    }
    std::int32_t i32(const char* what) {
        need(4, what);
        std::uint32_t v = 0;
        // Lowest byte first, whatever the host's byte order: 2A 01 00 00 gives 0x12A, or 298. The
        // shifts are done unsigned, so a set top bit is no overflow; FF FF FF FF becomes -1 in the
        // cast.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[pos_++]) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    std::string string(const char* what) {
        const std::size_t at = pos_;
        std::uint32_t length = 0;
        // Seven bits of length per byte, lowest first, with the top bit set when another byte
        // follows: AC 02 gives 44 + (2 << 7) = 300.
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = u8(what);
            // The fifth byte may add only bits 28 to 30. The test also refuses a fifth byte with
            // its top bit set, so the loop ends here at the latest and the shift stays below 32.
            if (shift == 28 && b > 0x07) refuse(at, std::string("the length of ") + what + " does not fit 31 bits");
            length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        // Checked before the string is made, so a huge length in a small file allocates nothing.
        if (length > left())
            refuse(at, std::string("the length of ") + what + " is " + std::to_string(length) + " bytes but only " +
                           std::to_string(left()) + " are left");
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    void header() {
        if (bytes_.empty() || bytes_[0] != code::kHeader)
            refuse(0, "not a binary-format stream: it does not start with a header record");
        pos_ = 1;
        // Only kept for now; the root object comes later, so resolve() looks it up.
        rootId_ = i32("the header");
        i32("the header");  // header id: BinaryFormatter writes -1, readers ignore it
        const std::int32_t major = i32("the header");
        const std::int32_t minor = i32("the header");
        // Byte 9 is where the major version starts, after one type byte and two four-byte ids.
        if (major != 1 || minor != 0)
            refuse(9, "format version " + std::to_string(major) + "." + std::to_string(minor) + " is not 1.0");
    }

    void record() {
        // The offset of the type byte. The handlers use it in refusals, and it becomes the node's
        // entry in offsets_.
        const std::size_t at = pos_;
        if (left() == 0) refuse(at, "the file ends before its end record");
        const std::uint8_t type = bytes_[pos_++];
        // References and nulls are read inside the object they belong to, by values() and array().
        // At this level they are out of place and reach the default.
        switch (type) {
            case code::kBinaryLibrary: library(at); break;
            case code::kSystemClassWithMembersAndTypes:
            case code::kClassWithMembersAndTypes: classWithTypes(at, type); break;
            case code::kClassWithId: classWithId(at); break;
            case code::kBinaryArray: array(at); break;
            case code::kMessageEnd: ended_ = true; break;
            default: refuse(at, recordName(type) + " is not one this file may hold");
        }
    }

    // BinaryFormatter numbers objects and libraries from 1 up, one number
    // per record or reference at most, so no id it writes is larger than
    // the file. Ids index plain tables: no table keyed by numbers the file
    // chooses can be made slow.
    std::size_t idIndex(std::size_t at, std::int32_t id, const char* what) {
        if (id <= 0) refuse(at, std::string(what) + " " + std::to_string(id) + " is not positive");
        // A file of 500 bytes allows ids 1 to 500, so a table indexed by id grows to at most 501
        // entries, with entry 0 unused.
        if (static_cast<std::size_t>(id) > bytes_.size())
            refuse(at, std::string(what) + " " + std::to_string(id) + " is larger than the file (" +
                           std::to_string(bytes_.size()) + " bytes)");
        return static_cast<std::size_t>(id);
    }
    template <class T>
    static T& slot(std::vector<T>& table, std::size_t index) {
        // Added entries are zero, which both id tables take as "not defined". The reference given
        // back holds only until the table grows again.
        if (index >= table.size()) table.resize(index + 1);
        return table[index];
    }

    void library(std::size_t at) {
        const std::size_t id = idIndex(at, i32("a library record"), "library id");
        string("a library name");  // any library: the class names decide
        // Marks the id and yields its former mark in one step: 0 the first time, 1 for a repeat.
        if (std::exchange(slot(libraries_, id), 1))
            refuse(at, "library id " + std::to_string(id) + " is defined twice");
    }
    // Callers pass pos_ itself; it is taken by value before the id is read, so a refusal points at
    // the id.
    void knownLibrary(std::size_t at) {
        const std::int32_t id = i32("a library id");
        // The sign is tested first, as a negative id would turn into a huge index in the cast.
        if (id <= 0 || static_cast<std::size_t>(id) >= libraries_.size() || !libraries_[static_cast<std::size_t>(id)])
            refuse(at, "library id " + std::to_string(id) + " is not defined before its use");
    }
    // The node of an object id, if one was read.
    std::optional<std::uint32_t> nodeOf(std::int32_t id) const {
        if (id <= 0 || static_cast<std::size_t>(id) >= nodeOfId_.size() || nodeOfId_[static_cast<std::size_t>(id)] == 0)
            return std::nullopt;
        return nodeOfId_[static_cast<std::size_t>(id)] - 1;
    }

    // Every object record's id, checked before the rest of its record is read.
    std::int32_t objectId(std::size_t at, const char* what) {
        const std::int32_t id = i32(what);
        // Called for its refusals alone. newObject() later sizes nodeOfId_ by this id and relies
        // on the bound checked here.
        idIndex(at, id, "object id");
        if (const auto known = nodeOf(id))
            refuse(at, "object id " + std::to_string(id) + " is used twice (first at byte " +
                           std::to_string(offsets_[*known]) + ")");
        return id;
    }
    // The one place that adds nodes. It grows graph_.nodes, offsets_ and hasMetadata_ together, so
    // one index serves all three. The id must have passed objectId(). Callers come here after
    // reading the whole record, so an id is unknown while its own record is being read.
    std::uint32_t newObject(std::size_t at, std::int32_t id, Node node, bool hasMetadata) {
        const auto index = static_cast<std::uint32_t>(graph_.nodes.size());
        slot(nodeOfId_, static_cast<std::size_t>(id)) = index + 1;
        graph_.nodes.push_back(std::move(node));
        offsets_.push_back(at);
        hasMetadata_.push_back(hasMetadata);
        return index;
    }

    // The member names, types and type details of a class record, checked
    // against the shape the class name calls for, in the file's order.
    void classWithTypes(std::size_t at, std::uint8_t type) {
        const std::int32_t id = objectId(at, "a class record");
        const std::string name = string("a class name");
        const int listOf = listElementClass(name, schema_);
        const int classIndex = listOf >= 0 ? -1 : schemaClass(name, schema_);
        if (listOf < 0 && classIndex < 0) refuse(at, "class " + quoted(name) + " is not one this file may hold");
        const bool isList = listOf >= 0;
        // The two kinds differ in layout: only a schema class has a library id after its member
        // types. A name in the wrong kind of record would make the rest be read out of step.
        if (isList != (type == code::kSystemClassWithMembersAndTypes))
            refuse(at, "class " + quoted(name) + " comes in " + recordName(type) + ", not as " +
                           (isList ? "a system class" : "a class of its library"));
        const std::size_t count = isList ? 3 : schema_.classes[static_cast<std::size_t>(classIndex)].members.size();
        const std::int32_t memberCount = i32("a class record");
        // Once the counts agree, the loops below run to the schema's number and not to one taken
        // from the file.
        if (memberCount < 0 || static_cast<std::size_t>(memberCount) != count)
            refuse(at, "class " + quoted(name) + " has " + std::to_string(memberCount) + " members, not " +
                           std::to_string(count));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t nameAt = pos_;
            const std::string member = string("a member name");
            const std::string& expected =
                isList ? kListMembers[i] : schema_.classes[static_cast<std::size_t>(classIndex)].members[i].name;
            if (member != expected)
                refuse(nameAt, "member " + std::to_string(i + 1) + " of class " + quoted(name) + " is " +
                                   quoted(member) + ", not " + quoted(expected));
        }
        // The type bytes of all members stand together, before the details that some of them need.
        need(count, "the member types of a class record");
        const std::size_t typesAt = pos_;
        // Copied out so that pos_ can run through the details while the types are looked at one by
        // one. For a list, three type bytes are followed by the array's type name and library id,
        // then by one byte each for _size and _version.
        std::vector<std::uint8_t> types(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                        bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
        pos_ += count;
        for (std::size_t i = 0; i < count; ++i) {
            if (isList) listMemberType(typesAt + i, types[i], i, static_cast<std::uint32_t>(listOf));
            else memberType(typesAt + i, types[i], schema_.classes[static_cast<std::size_t>(classIndex)].members[i]);
        }
        if (!isList) knownLibrary(pos_);
        // The first object's values follow its description directly. The final true lets later
        // ClassWithId records name this one.
        values(at, id, Metadata{isList, static_cast<std::uint32_t>(isList ? listOf : classIndex)}, true);
    }

    void listMemberType(std::size_t at, std::uint8_t type, std::size_t member, std::uint32_t element) {
        // Only _items has a type name and a library id as its details; the other two members have
        // one byte.
        if (member == 0) {
            if (type != code::kTypeClass) refuse(at, "a list's _items is not typed as a class array");
            const std::size_t nameAt = pos_;
            const std::string arrayName = string("a type name");
            const std::string expected = schema_.classes[element].name + "[]";
            if (arrayName != expected)
                refuse(nameAt, "a list's _items is typed " + quoted(arrayName) + ", not " + quoted(expected));
            knownLibrary(pos_);
        } else {
            // The detail byte is read only when the member is primitive, since other types have
            // other details.
            if (type != code::kTypePrimitive || u8("a member type") != code::kInt32)
                refuse(at, std::string("a list's ") + kListMembers[member] + " is not typed Int32");
        }
    }

    // Uses up exactly the details of one member: one byte for an Int32 or a Boolean, a type name
    // for a list. The next member's details start where this one stops.
    void memberType(std::size_t at, std::uint8_t type, const MemberShape& shape) {
        switch (shape.type) {
            case MemberType::Int32:
            case MemberType::Boolean: {
                const std::uint8_t expected = shape.type == MemberType::Int32 ? code::kInt32 : code::kBoolean;
                if (type != code::kTypePrimitive || u8("a member type") != expected)
                    refuse(at, "member " + quoted(shape.name) + " is not typed " +
                                   (shape.type == MemberType::Int32 ? "Int32" : "Boolean"));
                break;
            }
            case MemberType::List: {
                const std::string expected = schema_.classes[shape.listClass].name;
                if (type != code::kTypeSystemClass)
                    refuse(at, "member " + quoted(shape.name) + " is not typed as a system class");
                const std::size_t nameAt = pos_;
                const std::string listName = string("a type name");
                // Compares element classes instead of names, so the library inside the list name
                // may be any. A name that is no known list gives -1 and is refused too.
                if (listElementClass(listName, schema_) != static_cast<int>(shape.listClass))
                    refuse(nameAt, "member " + quoted(shape.name) + " is typed " + quoted(listName) +
                                       ", not a list of " + quoted(expected));
                break;
            }
        }
    }

    void classWithId(std::size_t at) {
        const std::int32_t id = objectId(at, "a class record");
        const std::int32_t metadataId = i32("a class record");
        // The record's own id is not entered yet, so a record that names itself as its description
        // finds nothing.
        const auto node = nodeOf(metadataId);
        // Arrays and objects made from a ClassWithId record have no mark here, so a description is
        // always a full class record, and the node below is a list or an object.
        if (!node || !hasMetadata_[*node])
            refuse(at, "metadata id " + std::to_string(metadataId) + " names no class record read before");
        const Node& described = graph_.nodes[*node];
        // The class index is copied into Metadata before values() adds a node; after that,
        // `described` may point to moved storage.
        if (const auto* list = std::get_if<ListNode>(&described))
            values(at, id, Metadata{true, list->elementClass}, false);
        else values(at, id, Metadata{false, std::get<ObjectNode>(described).classIndex}, false);
    }

    // A MemberReference's id (positive), or 0 for ObjectNull.
    std::int32_t reference(bool nullable, const char* what) {
        const std::size_t at = pos_;
        const std::uint8_t type = u8(what);
        if (type == code::kMemberReference) return referenceId(at);
        if (type == code::kObjectNull && nullable) return 0;
        refuse(at, recordName(type) + " where " + what + " belongs");
    }
    std::int32_t referenceId(std::size_t at) {
        const std::int32_t id = i32("a member reference");
        // Refusing 0 here keeps it free to mean null in what reference() gives back.
        if (id <= 0) refuse(at, "a reference to object id " + std::to_string(id) + ", which is not positive");
        return id;
    }

    void values(std::size_t at, std::int32_t id, const Metadata& meta, bool hasMetadata) {
        if (meta.isList) {
            ListNode list;
            list.elementClass = meta.classIndex;
            const std::size_t refAt = pos_;
            // Holds the file id until resolve() puts the node index in its place. The null record
            // is refused, so each list has an items array.
            list.items = reference(false, "a list's items array");
            list.size = i32("a list record");
            list.version = i32("a list record");
            if (list.size < 0) refuse(at, "a list's size is " + std::to_string(list.size));
            listEntries_ += static_cast<std::uint64_t>(list.size);
            // The sum runs over all lists: in a file of 300 bytes, sizes 200 and 100 pass, and one
            // more entry is refused. Without it, a short run of nulls could stand for a list of
            // two billion. The 64-bit sum is tested after each list, so it cannot wrap.
            if (listEntries_ > bytes_.size())
                refuse(at,
                       "the lists hold more entries (" + std::to_string(listEntries_) + ") than the file has bytes");
            const std::uint32_t node = newObject(at, id, list, hasMetadata);
            pending_.push_back({node, 0, refAt});
            return;
        }
        const ClassShape& shape = schema_.classes[meta.classIndex];
        ObjectNode object;
        object.classIndex = meta.classIndex;
        object.values.reserve(shape.members.size());
        // Set aside while the members are read, because pending_ needs a node index and
        // newObject() gives it only at the end.
        std::vector<std::pair<std::uint32_t, std::size_t>> refs;
        for (std::size_t i = 0; i < shape.members.size(); ++i) {
            const std::size_t valueAt = pos_;
            switch (shape.members[i].type) {
                case MemberType::Int32: object.values.push_back(i32("an Int32 member")); break;
                case MemberType::Boolean: {
                    const std::uint8_t b = u8("a Boolean member");
                    if (b > 1)
                        refuse(valueAt, "Boolean member " + quoted(shape.members[i].name) + " is " + std::to_string(b) +
                                            ", neither 0 nor 1");
                    object.values.push_back(b);
                    break;
                }
                case MemberType::List: {
                    const std::int32_t target = reference(true, "a list member");
                    // A null is final here: resolve() visits only the slots entered in pending_.
                    // Other values are file ids until then.
                    object.values.push_back(target == 0 ? kNull : target);
                    if (target != 0) refs.emplace_back(static_cast<std::uint32_t>(i), valueAt);
                    break;
                }
            }
        }
        const std::uint32_t node = newObject(at, id, std::move(object), hasMetadata);
        for (const auto& [slot, refAt] : refs) pending_.push_back({node, slot, refAt});
    }

    void array(std::size_t at) {
        ArrayNode node;
        const std::int32_t id = objectId(at, "an array record");
        const std::uint8_t kind = u8("an array record");
        if (kind != code::kArraySingle)
            refuse(at, "array kind " + std::to_string(kind) + " is not a single-dimension array");
        const std::int32_t rank = i32("an array record");
        if (rank != 1) refuse(at, "an array of rank " + std::to_string(rank));
        // The claimed length allocates nothing; memory grows only with the references really read.
        node.length = i32("an array record");
        if (node.length < 0) refuse(at, "an array of length " + std::to_string(node.length));
        if (u8("an array record") != code::kTypeClass) refuse(at, "an array whose elements are not class references");
        const std::size_t nameAt = pos_;
        const std::string element = string("an element type name");
        const int classIndex = schemaClass(element, schema_);
        if (classIndex < 0)
            refuse(nameAt, "an array of " + quoted(element) + ", which is not a class this file may hold");
        node.elementClass = static_cast<std::uint32_t>(classIndex);
        knownLibrary(pos_);

        std::vector<std::size_t> refOffsets;
        std::int32_t filled = 0;
        // Ends at exactly the claimed length; a length of 0 reads no element at all. As `filled`
        // only rises, the entries come out in rising order of index, which walk() relies on.
        while (filled < node.length) {
            const std::size_t elementAt = pos_;
            const std::uint8_t type = u8("an array's elements");
            std::int64_t nulls = 0;
            if (type == code::kMemberReference) {
                // The target is a file id until resolve().
                node.entries.push_back({filled, referenceId(elementAt)});
                refOffsets.push_back(elementAt);
                ++filled;
                continue;
            }
            if (type == code::kObjectNull) nulls = 1;
            else if (type == code::kObjectNullMultiple256) nulls = u8("a run of nulls");
            else if (type == code::kObjectNullMultiple) nulls = i32("a run of nulls");
            else refuse(elementAt, recordName(type) + " where an array element belongs");
            // With length 10 and 7 filled, a run of 3 completes the array, while 4 or 0 is
            // refused. So each run moves the loop on and `filled` cannot pass the length.
            if (nulls < 1 || nulls > node.length - filled)
                refuse(elementAt, "a run of " + std::to_string(nulls) + " nulls where " +
                                      std::to_string(node.length - filled) + " elements are left");
            filled += static_cast<std::int32_t>(nulls);
        }
        // No class description, so a ClassWithId record cannot name an array.
        const std::uint32_t index = newObject(at, id, std::move(node), false);
        // The slot is the place in `entries`, not the array index: references at 0 and 3 with
        // nulls between them get slots 0 and 1.
        for (std::size_t i = 0; i < refOffsets.size(); ++i)
            pending_.push_back({index, static_cast<std::uint32_t>(i), refOffsets[i]});
    }

    enum class Want { List, Array, Object };
    // Both the kind of node and the class must match exactly; the class is looked at only after
    // the kind fits.
    static bool fits(const Node& n, Want want, std::uint32_t classIndex) {
        switch (want) {
            case Want::List:
                return std::holds_alternative<ListNode>(n) && std::get<ListNode>(n).elementClass == classIndex;
            case Want::Array:
                return std::holds_alternative<ArrayNode>(n) && std::get<ArrayNode>(n).elementClass == classIndex;
            case Want::Object:
                return std::holds_alternative<ObjectNode>(n) && std::get<ObjectNode>(n).classIndex == classIndex;
        }
        return false;
    }

    // The object a file id names, of the type its place needs.
    Ref target(std::int32_t id, std::size_t at, Want want, std::uint32_t classIndex) {
        const auto node = nodeOf(id);
        if (!node) refuse(at, "a reference to object " + std::to_string(id) + ", which is not in the file");
        if (!fits(graph_.nodes[*node], want, classIndex)) {
            const char* kind = want == Want::List ? "a list" : want == Want::Array ? "an array" : "an object";
            // The refusal sits at the reference and names the object's own byte as well, so both
            // ends can be found.
            refuse(at, "a reference to object " + std::to_string(id) + " (at byte " + std::to_string(offsets_[*node]) +
                           "), which is not " + kind + " of " + quoted(schema_.classes[classIndex].name));
        }
        return static_cast<Ref>(*node);
    }

    // Each reference is replaced exactly once. A second pass would take node indexes for file ids.
    // No node is added here, so `n` stays valid through the call to target().
    void resolve() {
        for (const Pending& p : pending_) {
            Node& n = graph_.nodes[p.node];
            if (auto* list = std::get_if<ListNode>(&n)) {
                // From here on a list's items are known to be an ArrayNode of the same class,
                // which walk() takes for granted.
                list->items = target(list->items, p.offset, Want::Array, list->elementClass);
            } else if (auto* array = std::get_if<ArrayNode>(&n)) {
                auto& e = array->entries[p.slot];
                e.target = target(e.target, p.offset, Want::Object, array->elementClass);
            } else {
                auto& object = std::get<ObjectNode>(n);
                const auto& member = schema_.classes[object.classIndex].members[p.slot];
                object.values[p.slot] = target(object.values[p.slot], p.offset, Want::List, member.listClass);
            }
        }
        pending_ = {};
        const auto root = nodeOf(rootId_);
        // Byte 1 is where the header holds the root id.
        if (!root) refuse(1, "the root object " + std::to_string(rootId_) + " is not in the file");
        const Node& r = graph_.nodes[*root];
        if (!std::holds_alternative<ListNode>(r) || std::get<ListNode>(r).elementClass != schema_.rootClass)
            refuse(offsets_[*root],
                   "the root object is not a list of " + quoted(schema_.classes[schema_.rootClass].name));
        graph_.root = static_cast<Ref>(*root);
        // References are node indexes by now, so file ids are not looked up again.
        nodeOfId_ = {};
    }

    // From the root: no object reached from itself, every object reached,
    // no non-empty array shared by two lists, no entry past a list's size.
    void walk() {
        // kOpen is a node on the path from the root to the current one, kDone a node whose
        // children are all finished.
        enum : std::uint8_t { kUnseen, kOpen, kDone };
        std::vector<std::uint8_t> state(graph_.nodes.size(), kUnseen);
        std::vector<std::uint8_t> arrayOwners(graph_.nodes.size(), 0);
        struct Frame {
            Ref node;
            // The number of the child to ask childOf() for next.
            std::size_t next;
        };
        // A stack of its own instead of recursion, so a deep chain of objects in a file cannot use
        // up the call stack.
        std::vector<Frame> stack{{graph_.root, 0}};
        state[static_cast<std::size_t>(graph_.root)] = kOpen;
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Ref child = childOf(f.node, f.next++);
            if (child == kNull) {
                state[static_cast<std::size_t>(f.node)] = kDone;
                stack.pop_back();
                continue;
            }
            const auto c = static_cast<std::size_t>(child);
            // These checks come before the look at state[c]: an array met a second time is already
            // kDone and would be skipped before its second owner was counted.
            if (const auto* list = std::get_if<ListNode>(&graph_.nodes[static_cast<std::size_t>(f.node)])) {
                const auto& items = std::get<ArrayNode>(graph_.nodes[c]);
                // An empty array may be shared, as .NET's empty lists do. Each list is expanded
                // once, so it counts once as an owner.
                if (items.length > 0 && ++arrayOwners[c] > 1)
                    refuse(offsets_[c], "the array is the items of two lists");
                if (list->size > items.length)
                    refuse(offsets_[static_cast<std::size_t>(f.node)], "a list's size " + std::to_string(list->size) +
                                                                           " is more than its capacity " +
                                                                           std::to_string(items.length));
                // Entries rise by index, so the last one speaks for all. With size 3 and capacity
                // 4, a last entry at index 2 passes and one at 3 is refused.
                if (!items.entries.empty() && items.entries.back().index >= list->size)
                    refuse(offsets_[c], "entry " + std::to_string(items.entries.back().index) +
                                            " of a list's items is past its size " + std::to_string(list->size));
            }
            // If a list's array holds an object whose member is that same list, the list is still
            // kOpen when met again. An object merely shared is kDone by then and is passed over as
            // already checked.
            if (state[c] == kOpen) refuse(offsets_[c], "the object is reached from itself");
            if (state[c] == kDone) continue;
            state[c] = kOpen;
            // May move the stack's storage, so `f` must not be used after this.
            stack.push_back({child, 0});
        }
        // Whatever the walk did not meet is an object that nothing from the root refers to.
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] == kUnseen) refuse(offsets_[i], "the object is not reachable from the root");
    }

    // The n-th non-null reference of a node, or kNull past the last.
    Ref childOf(Ref node, std::size_t n) const {
        const Node& x = graph_.nodes[static_cast<std::size_t>(node)];
        if (const auto* list = std::get_if<ListNode>(&x)) return n == 0 ? list->items : kNull;
        if (const auto* array = std::get_if<ArrayNode>(&x))
            return n < array->entries.size() ? array->entries[n].target : kNull;
        const auto& object = std::get<ObjectNode>(x);
        const auto& members = schema_.classes[object.classIndex].members;
        // `n` counts down on non-null list members only. With list values 5, null and 8, n = 1
        // passes 5, skips the null and gives 8.
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].type == MemberType::List && object.values[i] != kNull && n-- == 0) return object.values[i];
        return kNull;
    }

    std::span<const std::uint8_t> bytes_;
    const Schema& schema_;
    std::size_t pos_ = 0;
    std::int32_t rootId_ = 0;
    bool ended_ = false;
    // The sizes of all lists read so far, added up; values() holds it to the file's length.
    std::uint64_t listEntries_ = 0;
    Graph graph_;
    std::vector<std::size_t> offsets_;     // per node: where its record starts
    std::vector<bool> hasMetadata_;        // per node: its record gave member types
    std::vector<std::uint32_t> nodeOfId_;  // by object id: its node + 1, or 0
    std::vector<std::uint8_t> libraries_;  // by library id: 1 once defined
    std::vector<Pending> pending_;
};

}  // namespace

// On a refusal the graph is not assigned, so no half-read graph gets out. Only Refused is caught;
// others, such as a failed allocation, pass to the caller. The schema's rootClass and listClass
// must be valid indexes into its classes, as they are used without a check.
ReadResult readGraph(std::span<const std::uint8_t> bytes, const Schema& schema) {
    ReadResult result;
    try {
        result.graph = Reader(bytes, schema).run();
    } catch (const Refused& r) {
        result.refusal = r.refusal;
    }
    return result;
}

}  // namespace platform::nrbf
