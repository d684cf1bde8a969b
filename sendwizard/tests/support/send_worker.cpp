// A send as the wizard makes one, for the tests that end it on the way: the page file is a work
// file of this process, and the job goes to the "FileOutput" file the test set. The component
// servers are registered by the test. Argument: the page TIFF. Exit code 0 when the job was sent.
#include "common/work_files.h"
#include "jobbuilder/IQeltaJobTool.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/files.h"

using platform::com::Bstr;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto folder = WorkFolder();
    if (!folder)
        return 1;
    const auto page = platform::createTempFile(*folder, WorkFilePrefix());
    if (!page || !platform::copyFileAtomic(argv[1], *page))
        return 1;
    platform::com::initializeThread();
    int result = 1;
    {
        platform::com::Ptr<IQeltaJobTool> job;
        if (SUCCEEDED(platform::com::createInstance(CLSID_QeltaJobTool, kQeltaJobToolProgId, CLSCTX_INPROC_SERVER, job))
            && job) {
            const Bstr image(*page), printer("Fax"), user("alice"), none(""), document("Report"), name("Bob"),
                number("0123");
            if (job->RegisterJobData(image.get(), printer.get(), user.get(), none.get(), 3, 1, document.get()) == S_OK
                && job->RegisterLogData(image.get()) == S_OK
                && job->RegisterJobTarget(0, name.get(), number.get(), none.get(), none.get(), 0, nullptr) == S_OK
                && job->FlushJob() == S_OK)
                result = 0;
        }
    }
    platform::removeFile(*page);
    platform::com::uninitializeThread();
    return result;
}
