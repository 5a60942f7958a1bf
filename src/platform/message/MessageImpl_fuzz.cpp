// Feeds arbitrary bytes to MessageImpl as a message file or retrieval, and calls every operation of the
// reader: header fields, sent date, bodies (with and without the automatic text body), attachment and
// base64 part names, attachments, the subject setter, the three ways of stripping parts, and the
// stream after each change, which must read again as a message. Failures may only be MessageException.
// Reading the header block first must give exactly what reading the whole message gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message/CharsetText.h"
#include "platform/message/MessageImpl.h"
#include "support/exceptions/Exceptions.h"

namespace {

using windows::com::message::CharsetText;
using windows::com::message::MessageImpl;

std::string joined(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const std::wstring& name : names) {
        text += name + L"|";
    }
    return CharsetText::fromWide(text);
}

std::string streamOf(const MessageImpl& message) {
    const io::filesystem::Bytes stream = message.getStream();
    std::string text(stream.begin(), stream.end());
    MessageImpl reread(text);  // what we write must read again
    reread.getSubject();
    reread.getTextBody();
    return text;
}

// Every operation in turn; a failure gives its text.
std::vector<std::string> everySlot(MessageImpl& message) {
    std::vector<std::string> results;
    const auto note = [&](auto operation) {
        try {
            results.push_back(operation());
        } catch (const exceptions::MessageException& error) {
            results.push_back(std::string("raised: ") + error.what());
        }
    };
    note([&] { return CharsetText::fromWide(message.getFrom()); });
    note([&] { return CharsetText::fromWide(message.getTo()); });
    note([&] { return CharsetText::fromWide(message.getSubject()); });
    note([&] { return CharsetText::fromWide(message.getSender()); });
    note([&] { return CharsetText::fromWide(message.getReplyTo()); });
    note([&] { return std::to_string(message.getSentOn()); });
    note([&] { return CharsetText::fromWide(message.getTextBody()); });
    note([&] { return CharsetText::fromWide(message.getHTMLBody()); });
    note([&] {
        message.setAutoGenerateTextBody(true);
        const std::string text = CharsetText::fromWide(message.getTextBody());
        message.setAutoGenerateTextBody(false);
        return text;
    });
    note([&] { return joined(message.getAttachmentNames()); });
    note([&] { return joined(message.getBase64PartNames()); });
    note([&] {
        std::string text;
        for (const auto& [name, content] : message.getAttachments()) {
            text += CharsetText::fromWide(name) + ":" + std::string(content.begin(), content.end()) + "|";
        }
        return text;
    });
    note([&] { return streamOf(message); });
    note([&] {
        message.setSubject(L"Neu \u00e9 =?utf-8?q?x?= \u041f");
        return CharsetText::fromWide(message.getSubject()) + streamOf(message);
    });
    note([&] {
        message.emptyBase64Parts();
        return joined(message.getBase64PartNames()) + streamOf(message);
    });
    note([&] {
        message.emptyAttachments();
        return joined(message.getAttachmentNames()) + streamOf(message);
    });
    note([&] {
        message.removeAttachments();
        return joined(message.getAttachmentNames()) + streamOf(message);
    });
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> whole;
    std::vector<std::string> headersFirst;
    try {
        MessageImpl message(raw);
        whole = everySlot(message);
    } catch (const exceptions::MessageException& error) {
        whole = {std::string("raised: ") + error.what()};
    }
    try {
        MessageImpl message(raw, MessageImpl::Parsing::kHeadersFirst);
        headersFirst = everySlot(message);
    } catch (const exceptions::MessageException& error) {
        headersFirst = {std::string("raised: ") + error.what()};
    }
    if (whole != headersFirst) {
        std::abort();
    }
    return 0;
}
