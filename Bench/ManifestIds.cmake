# The manifest id streams' peer: protobuf's varint reader; the streams are written by the
# sandbox's encoder.
pkg_check_modules(MANIFEST_PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
target_link_libraries(ThvBench PRIVATE PkgConfig::MANIFEST_PROTOBUF ThvSandbox)
