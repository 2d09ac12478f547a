# OpenSSL serves as the oracle for the hashes and RC4.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
