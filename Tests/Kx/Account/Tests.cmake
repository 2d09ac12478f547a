# OpenSSL's Base64 decoder is the peer of the template codes' text form.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
