// A host built outside the source tree against the installed package, as an
// integrator writes one: its own client, connected and logged in, handed to the
// installed module loaded at run time; then one cell of a report.
//
//   consumer MODULE URL REPORT COL ROW   prints the cell's text
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <client/connection.h>
#include <client/query.h>
#include <hrreport_module.h>

namespace {

template <class Proc>
Proc Export(void* module, const char* name) {
  void* address = dlsym(module, name);
  if (!address) throw std::runtime_error(std::string("no export ") + name);
  return reinterpret_cast<Proc>(address);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: consumer MODULE URL REPORT COL ROW\n");
    return 2;
  }
  try {
    hr::THRWebServiceClient client;
    client.WebServiceURL = hr::FromUtf8(argv[2]);
    hr::Connect(client, u"", u"");
    if (!client.Connected) throw std::runtime_error("cannot reach the service");
    if (hr::ClientLogin(client, u"demo", u"demo") <= 0) throw std::runtime_error("login failed");

    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(dlerror());
    Export<SetHRWebServiceClientProc>(module, "SetHRWebServiceClient")(&client);
    Export<SetRptIDProc>(module, "SetRptID")(std::atoi(argv[3]));
    hr::BSTR text = nullptr;
    Export<GetCellStringProc>(module, "GetCellString")(&text, std::atoi(argv[4]), std::atoi(argv[5]));
    std::printf("%s\n", hr::ToUtf8(hr::BStrView(text)).c_str());
    hr::SysFreeString(text);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
}
