#include "platform/html/OpenRequest.h"

#include <libsoup/soup.h>

namespace windows::html {

std::string OpenRequest::send(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr || g_uri_get_port(uri) <= 0 || g_uri_get_query(uri) == nullptr) {
        if (uri != nullptr) {
            g_uri_unref(uri);
        }
        return "the address file holds no page address";
    }
    const std::string host = std::string(g_uri_get_host(uri)) + ":" + std::to_string(g_uri_get_port(uri));
    std::string token;
    GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params != nullptr) {
        if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "token"))) {
            token = value;
        }
        g_hash_table_unref(params);
    }
    const std::string port = std::to_string(g_uri_get_port(uri));
    g_uri_unref(uri);

    SoupSession* session = soup_session_new_with_options("timeout", 10, nullptr);
    SoupMessage* message = soup_message_new("POST", ("http://" + host + "/open").c_str());
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    soup_message_headers_replace(headers, "Origin", ("http://" + host).c_str());
    soup_message_headers_replace(headers, "Cookie", ("yarrow-" + port + "=" + token).c_str());
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    std::string result;
    if (body == nullptr) {
        result = error->message;
        g_error_free(error);
    } else {
        g_bytes_unref(body);
        const guint status = soup_message_get_status(message);
        if (status != SOUP_STATUS_NO_CONTENT) {
            result = "the application answered " + std::to_string(status);
        }
    }
    g_object_unref(message);
    g_object_unref(session);
    return result;
}

}  // namespace windows::html
