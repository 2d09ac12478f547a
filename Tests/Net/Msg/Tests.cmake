# The transport tests run against the sandbox's side of it, with OpenSSL (RC4, RSA-OAEP)
# and GMP as oracles.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE ThvSandbox OpenSSL::Crypto gmp)
