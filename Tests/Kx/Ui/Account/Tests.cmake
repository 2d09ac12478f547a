# The account screens against the sandbox's authentication server and portal service on loopback:
# the portal double is loaded out of the test archive, as the road does. The screens' tests read
# files as the content builder writes them; the login screen's reference picture is a PNG file,
# packed with zlib (Tests/Support/GoldenImage.h).
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>")
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
# OpenSSL's SHA-1 works out the credential digests the sandbox holds or expects.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
