// Holds a precompiled header that other targets reuse (cmake/Didora.cmake);
// never run.
int main()
{
    return 0;
}
