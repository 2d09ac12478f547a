# Tests/Platform/D3d9: GL conformance scenes run headless on Mesa.
