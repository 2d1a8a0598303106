#pragma once
// A credential store in memory, standing in for the desktop keyring where
// tests and screenshot sheets run (those machines have none). It keeps what
// it was given for as long as it lives, so a dialog opened again finds the
// token as it would in the keyring. Never part of the program.

#include "ui/mainwindow/flickr/FlickrCredentialStore.h"

namespace didora {

class MemoryCredentialStore : public FlickrCredentialStore {
public:
    FlickrCredentials Load() override { return m_credentials; }
    bool Save(const FlickrCredentials& credentials) override
    {
        m_credentials = credentials;
        return true;
    }
    void Remove() override { m_credentials = FlickrCredentials(); }

private:
    FlickrCredentials m_credentials;
};

} // namespace didora
