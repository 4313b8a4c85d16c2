#include "platform/core/json_parse.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

using nlohmann::json;

namespace {

// Builds the document from parser events the way json::parse does (a repeated
// key keeps its last value), but keeps the error instead of throwing it: the
// parser hands the error's offset only to this callback, and a number overflow
// carries no position of its own.
class DocumentBuilder final : public nlohmann::json_sax<json> {
public:
    explicit DocumentBuilder(json& root) : root_(root) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::value_t::object); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::value_t::array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t offset, const std::string&, const json::exception& e) override {
        offset_ = offset;
        message_ = e.what();
        return false;
    }

    std::size_t offset() const { return offset_; }
    const std::string& message() const { return message_; }

private:
    // Where the next value goes. Open containers stay put: their parent gets
    // no new element until they are closed.
    json& slot() {
        if (open_.empty()) return root_;
        json& parent = *open_.back();
        if (parent.is_array()) return parent.emplace_back();
        return parent[key_];
    }
    template <class V>
    bool put(V&& v) {
        slot() = json(std::forward<V>(v));
        return true;
    }
    bool open(json::value_t type) {
        json& s = slot();
        s = json(type);
        open_.push_back(&s);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::vector<json*> open_;
    std::string key_;
    std::size_t offset_ = 0;
    std::string message_;
};

// "[json.exception.parse_error.101] parse error at line 1, column 3: syntax
// error ..." without the library's tag and its own position.
std::string_view plainMessage(std::string_view m) {
    if (m.starts_with("[json.exception."))
        if (const auto end = m.find("] "); end != std::string_view::npos) m.remove_prefix(end + 2);
    if (m.starts_with("parse error"))
        if (const auto colon = m.find(": "); colon != std::string_view::npos) m.remove_prefix(colon + 2);
    return m;
}

std::string place(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart);
}

}  // namespace

std::optional<json> parseJson(std::string_view text, std::string& error) {
    json doc;
    DocumentBuilder builder(doc);
    if (json::sax_parse(text, &builder)) return doc;
    error = place(text, builder.offset()) + ": " + std::string(plainMessage(builder.message()));
    return std::nullopt;
}

}  // namespace platform
