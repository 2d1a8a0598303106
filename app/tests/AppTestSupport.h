#pragma once
// Helpers shared by the application shell's tests.

#include "image/qt/MessageBoxSeam.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace didora {
namespace testing {

/// Answers every message box with its default button and keeps the
/// requests; restores the previous answerer when it goes.
class BoxRecorder {
public:
    BoxRecorder()
    {
        m_previous = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return MessageBoxSeam::DefaultAnswer(r);
        });
    }
    ~BoxRecorder() { MessageBoxSeam::SetAnswerer(m_previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<MessageBoxRequest> boxes;

private:
    MessageBoxSeam::Answerer m_previous;
};

/// A fresh folder per test.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace testing
} // namespace didora
