// The words a player reads, in one language: the presentation layer draws
// the table's text in place of the one a scene or a component holds, so the
// game's own texts (and what the log and the store see) stay as they are.
// A text the table does not hold (a number, a clock) is drawn as it is.
//
// The table holds views: the texts it is given must outlive it (literals).
// A lookup takes no heap.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace platform {

class TextTable {
public:
    void add(std::string_view from, std::string_view to) { map_[from] = to; }
    std::string_view operator()(std::string_view text) const {
        const auto it = map_.find(text);
        return it == map_.end() ? text : it->second;
    }
    bool holds(std::string_view text) const { return map_.count(text) != 0; }
    std::size_t size() const { return map_.size(); }
    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    std::unordered_map<std::string_view, std::string_view> map_;
};

}  // namespace platform
