/*
 * Builds the section tree in one pass over the lines, then trims blank edges in a second. Body
 * lines go to the innermost open block, else to the current section, else to the document. The
 * document's own preamble is left untrimmed.
 */
#include "sectioned/split.hpp"

#include <algorithm>
#include <variant>

#include "sectioned/header.hpp"
#include "sectioned/lines.hpp"

namespace sectioned {

std::expected<SplitDocument, ParseError> split_document(std::string_view text) {
    SplitDocument doc;
    Parser parser;
    // The open instances of the last section, outermost first. Only the innermost one's
    // children are ever appended to, so the pointers to it and its ancestors stay valid.
    std::vector<Instance*> open;
    std::size_t number = 0;
    for (std::string_view line : split_lines(text)) {
        ++number;
        auto parsed = parser.line(line);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        if (auto* body = std::get_if<Parser::Body>(&*parsed)) {
            if (!open.empty())
                open.back()->lines.emplace_back(body->text);
            else if (!doc.sections.empty())
                doc.sections.back().preamble.emplace_back(body->text);
            else
                doc.preamble.emplace_back(body->text);
            continue;
        }
        auto& heading = std::get<Parser::Heading>(*parsed);
        if (heading.depth == 0) {
            doc.sections.push_back(TopSection{std::move(heading.name), {}, {}});
            open.clear();
            continue;
        }
        if (doc.sections.empty()) return std::unexpected(ParseError::subheader_without_header());
        // Cuts the path back to the new heading's parent. With '##' A and '###' B open, another
        // '###' (depth 2) leaves A as parent, and a '##' (depth 1) leaves none, so it joins the
        // section.
        open.resize(std::min(open.size(), heading.depth - 1));
        auto& siblings = open.empty() ? doc.sections.back().instances : open.back()->children;
        siblings.push_back(Instance{std::move(heading.name), {}, {}, number + 1});
        open.push_back(&siblings.back());
    }
    for (TopSection& section : doc.sections) {
        // If every line is blank, the loop empties the list and the erase below removes nothing.
        auto& pre = section.preamble;
        while (!pre.empty() && is_blank(pre.back())) pre.pop_back();
        const auto first = std::find_if_not(pre.begin(), pre.end(),
                                            [](const std::string& l) { return is_blank(l); });
        pre.erase(pre.begin(), first);
        for (Instance& instance : section.instances) trim_blank_edges(instance);
    }
    return doc;
}

}  // namespace sectioned
