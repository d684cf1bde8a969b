// The QeltaCoverSheetTool class and the library's component-server exports.
#include "cover/imageservice/cover_sheet_tool.h"

#include "platform/bstr.h"

#include <cerrno>
#include <mutex>

namespace {

// Images are made one at a time per process.
std::mutex& imageMutex()
{
    // A function-local static, made on first use.
    static std::mutex mutex;
    return mutex;
}

// The single class the library serves, registered with the "Apartment" threading model;
// createObject builds its instances.
const platform::com::ServerClass kClasses[] = {
    {CLSID_QeltaCoverSheetTool, "QeltaCoverSheetTool Class", kQeltaCoverSheetToolProgIdVersion,
     kQeltaCoverSheetToolProgId, "Apartment", &platform::com::createObject<CQeltaCoverSheetTool>},
};

} // namespace

HRESULT CQeltaCoverSheetTool::MakeImage(CCoverSheetImage& image, BSTR bszCoverSheetPath, int32_t nXResolution,
                                        int32_t nYResolution, BSTR bszImagePath)
{
    const std::string coverPath = platform::com::ansiFromBstr(bszCoverSheetPath);
    const std::string imagePath = platform::com::ansiFromBstr(bszImagePath);
    // Held across the read, the drawing and the save, so calls from any object in the process run
    // one after another.
    const std::lock_guard lock(imageMutex());
    errno = 0; // a failure leaves the system's reason for the caller, when it has one
    // An unreadable sheet, a failed drawing and a failed save all give S_FALSE; errno tells the
    // caller which one happened.
    if (!image.ReadCoverSheet(coverPath))
        return S_FALSE;
    // Read at call time; any value other than 1 means no stretching.
    image.SetOutputGeometry(m_bIsRequestStretch == 1, nXResolution, nYResolution);
    // The kit is acquired on first use and acquired again when the one held is incomplete; later
    // calls on this object reuse it.
    if (!m_imageKit || !m_imageKit->Complete())
        m_imageKit = CImageKit::Acquire();
    return image.Render(*m_imageKit, imagePath) ? S_OK : S_FALSE;
}

HRESULT CQeltaCoverSheetTool::CreateCoverSheetImage(BSTR bszCoverSheetPath, int32_t nXResolution, int32_t nYResolution,
                                                    BSTR bszImagePath)
{
    return guardedCall([&] {
        // A fresh image for each call, so no frames or data carry over from an earlier sheet.
        CCoverSheetImage image;
        return MakeImage(image, bszCoverSheetPath, nXResolution, nYResolution, bszImagePath);
    });
}

HRESULT CQeltaCoverSheetTool::CreateCoverSheetImageWithData(BSTR bszName, BSTR bszFaxNo, BSTR bszMemo, BSTR bszDate,
                                                            BSTR bszTime, int32_t nPageNo, BSTR bszCoverSheetPath,
                                                            int32_t nXResolution, int32_t nYResolution,
                                                            BSTR bszImagePath)
{
    return guardedCall([&] {
        CCoverSheetImage image;
        CCoverRecipientData& data = image.m_data;
        data.m_strName = platform::com::ansiFromBstr(bszName);
        data.m_strFaxNo = platform::com::ansiFromBstr(bszFaxNo);
        data.m_strMemo = platform::com::ansiFromBstr(bszMemo);
        data.m_strDate = platform::com::ansiFromBstr(bszDate);
        data.m_strTime = platform::com::ansiFromBstr(bszTime);
        data.m_nPageNo = nPageNo;
        // Makes Parse copy these values into every frame, empty ones included.
        data.m_bUse = true;
        return MakeImage(image, bszCoverSheetPath, nXResolution, nYResolution, bszImagePath);
    });
}

HRESULT CQeltaCoverSheetTool::get_bIsRequestStretch(int32_t* pVal)
{
    return guardedCall([&] {
        // A null out pointer gives E_POINTER.
        if (!pVal)
            return E_POINTER;
        *pVal = m_bIsRequestStretch;
        return S_OK;
    });
}

HRESULT CQeltaCoverSheetTool::put_bIsRequestStretch(int32_t newVal)
{
    return guardedCall([&] {
        // Stored as given; MakeImage stretches only for 1.
        m_bIsRequestStretch = newVal;
        return S_OK;
    });
}

QELTA_SERVER_EXPORTS(kClasses)
