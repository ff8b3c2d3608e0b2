#pragma once

// The viewer page: one HTML file holding the scene's data, the script that
// draws it and nothing from outside. Numbers travel as base64 text of
// little-endian 32-bit floats; names and messages as JSON strings.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/view/view_scene.h"

namespace pellmora {

// The page with its data markers (@META@, @CAPTURE@, @MOTION@, @DISTANCE@,
// @DISTANCE_JOINT@, @TITLE@), built in from tools/view/page/viewer.html.
extern const char VIEW_PAGE_TEMPLATE[];

// Appends the base64 text (RFC 4648, padded) of `size` bytes.
void appendBase64(const unsigned char* bytes, std::size_t size, std::string* out);

// Appends the base64 text of the floats as little-endian 32-bit words.
void appendFloatsBase64(const std::vector<float>& values, std::string* out);

// Appends `text` as a JSON string that is also safe inside a <script>
// element: '<', '>' and '&' are escaped, as are control characters and
// U+2028/U+2029; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string_view text, std::string* out);

// Appends `text` with the five HTML-special characters escaped.
void appendHtmlText(std::string_view text, std::string* out);

// Writes the page of `scene` into `html` from `pageTemplate`. Returns 1, or 0
// with `error` set when the template lacks one of its markers.
int viewPageHtml(const ViewScene* scene, std::string_view pageTemplate, std::string* html,
                 std::string* error);

}  // namespace pellmora
