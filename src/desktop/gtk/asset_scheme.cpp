/*
 * Answers the web view's requests under the app's scheme from the embedded files.
 * register_asset_scheme ties the scheme to serve, which checks the address, looks the file up by
 * its path and finishes the request with the bytes, media type and content policy. A refusal goes
 * through fail instead, so each request is finished on exactly one of the two paths.
 */
#include "desktop/gtk/asset_scheme.h"

#include <string>

#include "desktop/app_origin.h"
#include "desktop/content_policy.h"
#include "desktop/gtk/gobject_ptr.h"
#include "embed/asset_server.h"
#include "embed/frontend_assets.h"

namespace corvantix::desktop::gtk {

namespace {

// This finishes the request, so the caller must return right after it.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  // The scheme is ours, but only its one host is the app.
  if (uri == nullptr || !desktop::is_app_url(uri)) {
    fail(request, std::string("not the app's origin: ") + (uri ? uri : ""));
    return;
  }
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  Result<embed::ServedAsset> asset = embed::serve_asset(embed::frontend_assets(), path ? path : "");
  if (!asset) {
    fail(request, asset.error());
    return;
  }
  // The stream reads the bytes in place; the bytes object frees them with the stream.
  auto* body = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so dropping ours does not free the body before it is read.
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  const std::string media_type(asset->media_type);
  webkit_uri_scheme_response_set_content_type(response.get(), media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Copied because the C call needs a terminating zero, which a string_view does not promise.
  const std::string policy(desktop::kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // The response takes the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(desktop::kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // serve keeps no state and ignores its gpointer, hence no user data and no destroy function.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
}

}  // namespace corvantix::desktop::gtk
