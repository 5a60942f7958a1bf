/*
 * Checks escapeHtml against a table covering the empty string, text without markup characters, tag
 * and attribute injections, mixed quotes and ampersands, an already escaped reference and an
 * embedded NUL byte.
 */
#include "platform/html/EscapeHtml.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeHtmlTest, MarkupCharactersBecomeReferencesAndEverythingElseStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text, caf\xc3\xa9\n", "plain text, caf\xc3\xa9\n"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=x onerror='x'>", "&lt;img src=x onerror=&#39;x&#39;&gt;"},
        {"a \"b\" & c", "a &quot;b&quot; &amp; c"},
        {"&amp;", "&amp;amp;"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    // The "&amp;" case shows that references are escaped again rather than recognised; the NUL
    // case is built with an explicit length of 8 so the byte is really inside the string.
    for (const auto& [text, html] : cases) {
        EXPECT_EQ(windows::html::escapeHtml(text), html);
    }
}

}  // namespace
