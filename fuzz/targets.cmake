# The fuzz targets and what each links: built by the fuzz project (fuzz/CMakeLists.txt),
# and only include-checked by the main build, each through its own pellmora_fuzz_target.
pellmora_fuzz_target(binary_file_fuzz LIBRARIES pellmora_binio)
pellmora_fuzz_target(converter_fuzz LIBRARIES
  pellmora_module_parts pellmora_check pellmora_envelope pellmora_run pellmora_host_fakes)
pellmora_fuzz_target(envelope_binary_fuzz LIBRARIES pellmora_envelope)
pellmora_fuzz_target(envelope_eval_fuzz LIBRARIES pellmora_envelope)
pellmora_fuzz_target(envelope_text_fuzz LIBRARIES pellmora_envelope)
pellmora_fuzz_target(htr_skeleton_fuzz LIBRARIES pellmora_htr)
# The plot tool's drawing (sampling and SVG) over what the reader accepted.
pellmora_fuzz_target(motion_file_fuzz LIBRARIES pellmora_motion pellmora_plot_draw)
# The scan in chunks on threads against the scan word by word.
pellmora_fuzz_target(htr_chunked_scan_fuzz LIBRARIES pellmora_htr pellmora_testing)
# The BVH reader from text, from a file (its rows kept, and left in the file) and with
# its line ends respelt.
pellmora_fuzz_target(bvh_reader_fuzz LIBRARIES pellmora_bvh pellmora_testing)
