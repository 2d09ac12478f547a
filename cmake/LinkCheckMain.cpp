// The program of a link check (cmake/LinkCheck.cmake): it is never run; linking it is the check.
int main() {
    return 0;
}
