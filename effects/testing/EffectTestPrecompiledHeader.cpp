// Holds the precompiled header that the effects' test programs reuse
// (effects/testing/CMakeLists.txt); never run.
int main()
{
    return 0;
}
