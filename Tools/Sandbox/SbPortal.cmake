# The portal service makes its challenges with libcrypto's generator.
find_package(OpenSSL REQUIRED)
target_link_libraries(ThvSandbox PUBLIC OpenSSL::Crypto)
