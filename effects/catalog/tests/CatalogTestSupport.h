#pragma once
// Helpers of the tests that run the composite over the real effect set.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/tests/FrameworkTestSupport.h"

#include <QSettings>
#include <QVariant>

#include <boost/pointer_cast.hpp>

#include <gtest/gtest.h>

namespace didora::testing {

/// Every test starts with the product's effect set installed.
class EffectSetTest : public ::testing::Test {
protected:
    void SetUp() override { InstallDidoraEffects(); }
    void TearDown() override { InstallDidoraEffects(); }

    static boost::shared_ptr<DidoraFilter> MakeComposite()
    {
        return boost::dynamic_pointer_cast<DidoraFilter>(MakeDidoraFilter(0));
    }
};

/// Stores a per-user setting for a scope and puts back what was there.
class ScopedPreference {
public:
    /// An invalid `value` removes the key for the scope.
    ScopedPreference(const QString& group, const QString& key, const QVariant& value)
        : m_key(group.isEmpty() ? key : group + QLatin1Char('/') + key)
    {
        QSettings settings = Store();
        m_old = settings.value(m_key);
        if (value.isValid())
            settings.setValue(m_key, value);
        else
            settings.remove(m_key);
    }
    ~ScopedPreference()
    {
        QSettings settings = Store();
        if (m_old.isValid())
            settings.setValue(m_key, m_old);
        else
            settings.remove(m_key);
    }
    ScopedPreference(const ScopedPreference&) = delete;
    ScopedPreference& operator=(const ScopedPreference&) = delete;

private:
    static QSettings Store()
    {
        return QSettings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    }

    QString m_key;
    QVariant m_old;
};

} // namespace didora::testing
