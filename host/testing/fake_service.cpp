// A stand-in service that misbehaves on purpose, for the host's failure table
// (e2e_failures.sh): it prints "listening on URL" and serves until killed.
//
//   hr_fake_service stall         accepts every call and never answers
//   hr_fake_service unauthorized  HTTP 401 with a Basic challenge
//   hr_fake_service fault         connects and logs in, then answers every
//                                 query with a SOAP fault
//   hr_fake_service hostile       the same, with terminal escapes, CR LF and
//                                 a URL with a password in the fault string
//   hr_fake_service http500       the same, every query answered with a bare
//                                 HTTP 500 (no SOAP fault), as a proxy might
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/soap/testing/soap_test_server.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  const std::string mode = argc > 1 ? argv[1] : "";
  hr::SoapTestServer server;
  if (mode == "stall") {
    server.Reply("GetApplicationId", {.body = hr::SoapTestServer::Envelope("GetApplicationId", "app"), .delay = 1h});
  } else if (mode == "unauthorized") {
    server.Reply("GetApplicationId", {.status = 401, .body = "no", .content_type = "text/plain",
                                      .headers = {{"WWW-Authenticate", "Basic realm=\"hr\""}}});
  } else if (mode == "fault" || mode == "hostile" || mode == "http500") {
    server.Answer("GetApplicationId", "app");
    server.Answer("GetColor", "clRed");
    server.Answer("GetIsOracle", "false");
    server.Answer("Login", "1001");
    server.Answer("DecryptStr", "0");
    server.Answer("ExecuteScalar", "");
    if (mode == "http500")
      server.Reply("D_ExecuteQueryWithNoFielInfo",
                   {.status = 500, .body = "Internal Server Error", .content_type = "text/plain"});
    else
      server.Fault("D_ExecuteQueryWithNoFielInfo",
                   mode == "fault" ? "the query failed"
                                   : "bad\x1b]0;owned\x07\x1b[2J\r\nforged line, see http://admin:hunter2@10.0.0.1/");
  } else {
    std::fprintf(stderr, "usage: hr_fake_service stall|unauthorized|fault|hostile|http500\n");
    return 2;
  }
  std::printf("listening on %s\n", server.Url().c_str());
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(1h);
}
