#include "app/ApplicationMain.h"

int main(int argc, char** argv)
{
    return didora::DidoraMain(argc, argv);
}
