# Writes OUTPUT, a C++ source that holds the page template INPUT as one raw
# string, so the tool carries its page and needs no file at run time.
file(READ "${INPUT}" page)
string(FIND "${page}" ")PELLMORA_PAGE\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )PELLMORA_PAGE\"")
endif()
file(WRITE "${OUTPUT}.new"
  "// Generated from tools/view/page/viewer.html; edit that file instead.\n"
  "#include \"tools/view/view_page.h\"\n\n"
  "namespace pellmora {\n"
  "extern const char VIEW_PAGE_TEMPLATE[] = R\"PELLMORA_PAGE(${page})PELLMORA_PAGE\";\n"
  "}  // namespace pellmora\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
