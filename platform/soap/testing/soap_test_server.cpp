/*
 * Runs an HTTP server on its own thread and answers SOAP calls with replies looked up by operation
 * name. Setup methods turn each reply or handler into a preparer stored under that name. Serve,
 * called on the library's threads, works out the operation, records the request, runs the matching
 * preparer and sends the result, whole, delayed, cut or in pieces. Handlers, recorded requests and
 * the stopping flag share one mutex, which is not held while a handler runs or a body is sent. The
 * constructor returns once the server is listening, and the destructor wakes sleeping answers
 * before it joins the thread.
 */
#include "platform/soap/testing/soap_test_server.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>

namespace hr {
namespace {

// Setting bit 0x20 maps 'A' (0x41) onto 'a' (0x61); digits and '-' have that bit already. The
// sizes are compared first because this form of std::equal would read past the end of a shorter b.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

// "soap:Body" gives "Body", and a name without a prefix comes back whole. The result points into
// the argument's storage.
std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == name.npos ? name : name.substr(colon + 1);
}

// With no element inside, the result is a null node. pugixml lets calls on a null node go on and
// yield null nodes or empty names, so callers chain lookups without checks.
pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local_name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && LocalName(n.name()) == local_name) return n;
  return {};
}

// The operation element of a request body, if the body is an envelope.
pugi::xml_node OperationElement(const pugi::xml_document& doc) {
  return FirstElement(Child(doc.document_element(), "Body"));
}

// Quotes around the action are stripped first, so "urn:x/GetColor" in quotes gives GetColor. An
// action of just two quotes becomes empty and falls through to the body. A body that does not
// parse gives an empty operation.
std::string OperationOf(const httplib::Request& req) {
  if (req.method == "GET") return "GET";
  std::string action = req.get_header_value("SOAPAction");
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
    action = action.substr(1, action.size() - 2);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole action is kept.
  if (!action.empty()) return action.substr(action.rfind('/') + 1);
  pugi::xml_document doc;
  if (!doc.load_buffer(req.body.data(), req.body.size())) return {};
  return std::string(LocalName(OperationElement(doc).name()));
}

// Operation and output names go in as they are and must be valid XML names; the texts and the
// namespace are escaped. The outputs carry no prefix and so inherit the response element's default
// namespace.
std::string ResponseElements(std::string_view operation,
                             const std::vector<std::pair<std::string, std::string>>& outputs,
                             std::string_view name_space) {
  std::string out = "<" + std::string(operation) + "Response xmlns=\"" +
                    SoapTestServer::Escape(name_space) + "\">";
  for (const auto& [name, text] : outputs)
    out += "<" + name + ">" + SoapTestServer::Escape(text) + "</" + name + ">";
  return out + "</" + std::string(operation) + "Response>";
}

// The body is inserted verbatim, so callers escape their texts beforehand.
std::string WrapBody(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
         std::string(body) + "</soap:Body></soap:Envelope>";
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualsIgnoreCase(n, name)) return v;
  return {};
}

// Parses the body anew on each call and copies names and texts out, since the document ends with
// the call. A body that does not parse gives an empty list.
std::vector<std::pair<std::string, std::string>> RecordedRequest::Params() const {
  std::vector<std::pair<std::string, std::string>> params;
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size())) return params;
  for (pugi::xml_node n = OperationElement(doc).first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element)
      params.emplace_back(std::string(LocalName(n.name())), n.text().get());
  return params;
}

// When a name occurs twice the first one wins. An absent parameter and an empty one look the same
// here; Params tells them apart.
std::string RecordedRequest::Param(std::string_view name) const {
  for (auto& [n, text] : Params())
    if (n == name) return text;
  return {};
}

SoapTestServer::SoapTestServer(std::string name_space)
    : name_space_(std::move(name_space)), server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this each answer waits
  // for the client's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  const auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
  // Any path is accepted, as the operation alone picks the answer.
  server_->Post(".*", serve);
  server_->Get(".*", serve);
  // Binding comes before the thread starts, so port_ is final before any request can arrive, and a
  // failed bind throws with no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server found no free port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Until the loop runs, stop() would not reach it and the destructor would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SoapTestServer::~SoapTestServer() {
  {
    // The flag changes under the mutex so that a Pause between testing it and going to sleep
    // cannot miss the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  // Serve uses the members, so the thread must end before they are destroyed.
  thread_.join();
}

std::string SoapTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

String SoapTestServer::Address(std::string_view path) const { return FromUtf8(Url(path)); }

void SoapTestServer::Answer(const std::string& operation, std::string_view text) {
  AnswerOutputs(operation, {{operation + "Result", std::string(text)}});
}

void SoapTestServer::AnswerOutputs(const std::string& operation,
                                   const std::vector<std::pair<std::string, std::string>>& outputs) {
  Reply(operation, {.body = EnvelopeWithOutputs(operation, outputs, name_space_)});
}

void SoapTestServer::Fault(const std::string& operation, std::string_view fault_string, int status) {
  Reply(operation, {.status = status, .body = FaultEnvelope(fault_string)});
}

// Moves the body into a shared constant string. The clear is there because a moved-from string has
// no specified content.
SoapTestServer::Prepared SoapTestServer::Prepare(TestReply reply) {
  auto body = std::make_shared<const std::string>(std::move(reply.body));
  reply.body.clear();
  return {std::move(reply), std::move(body)};
}

// The reply is prepared once; each request then copies its small fields and a pointer to the same
// body.
void SoapTestServer::Reply(const std::string& operation, TestReply reply) {
  SetPreparer(operation, [prepared = Prepare(std::move(reply))](const RecordedRequest&) { return prepared; });
}

// The handler runs for each request on a server thread without the mutex, so it may call this
// object's methods. Calls can overlap, so state it shares needs its own lock. Its own request is
// already in the record.
void SoapTestServer::Handle(const std::string& operation,
                            std::function<TestReply(const RecordedRequest&)> handler) {
  SetPreparer(operation, [handler = std::move(handler)](const RecordedRequest& request) {
    return Prepare(handler(request));
  });
}

// A later setup for the same operation replaces the earlier one; a request already being answered
// keeps its copy.
void SoapTestServer::SetPreparer(const std::string& operation, Preparer preparer) {
  std::lock_guard lock(mutex_);
  handlers_[operation] = std::move(preparer);
}

std::vector<RecordedRequest> SoapTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t SoapTestServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

RecordedRequest SoapTestServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void SoapTestServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::string SoapTestServer::Envelope(std::string_view operation, std::string_view result_text,
                                     std::string_view name_space) {
  return EnvelopeWithOutputs(operation, {{std::string(operation) + "Result", std::string(result_text)}},
                             name_space);
}

std::string SoapTestServer::EnvelopeWithOutputs(
    std::string_view operation, const std::vector<std::pair<std::string, std::string>>& outputs,
    std::string_view name_space) {
  return WrapBody(ResponseElements(operation, outputs, name_space));
}

std::string SoapTestServer::FaultEnvelope(std::string_view fault_string, std::string_view fault_code) {
  return WrapBody("<soap:Fault><faultcode>" + Escape(fault_code) + "</faultcode><faultstring>" +
                  Escape(fault_string) + "</faultstring><detail/></soap:Fault>");
}

// One pass over the input, so the ampersands it writes are not escaped again. A carriage return
// becomes a character reference because XML parsers turn a literal CR LF into a single LF.
std::string SoapTestServer::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

bool SoapTestServer::Pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // wait_for returns the flag's value: still false after the full wait, true as soon as stopping
  // begins. The mutex is released during the wait, so other requests go on.
  return !stopping_cv_.wait_for(lock, wait, [this] { return stopping_; });
}

void SoapTestServer::Serve(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.method = req.method;
  record.path = req.target;
  record.operation = OperationOf(req);
  record.headers.assign(req.headers.begin(), req.headers.end());
  record.body = req.body;
  record.remote_port = req.remote_port;
  Preparer handler;
  {
    std::lock_guard lock(mutex_);
    // Recording comes before the delay and the answer, so a request whose client gave up waiting
    // is still seen by the test.
    requests_.push_back(record);
    // The preparer is copied out so that it can run after the lock is released; a handler calling
    // RequestCount under the lock would deadlock.
    if (auto it = handlers_.find(record.operation); it != handlers_.end()) handler = it->second;
  }
  const Prepared prepared =
      handler ? handler(record)
              : Prepare({.status = 500, .body = FaultEnvelope("no answer set up for " + record.operation)});
  const TestReply& reply = prepared.reply;
  const std::shared_ptr<const std::string>& body = prepared.body;
  if (reply.delay.count() > 0 && !Pause(reply.delay)) return;
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  // An empty body leaves nothing to cut, split or chunk, so those settings have no effect here.
  if (body->empty()) {
    res.set_content("", reply.content_type);
    return;
  }
  const size_t limit = std::min(body->size(), reply.cut_after);
  const size_t piece = reply.piece_bytes ? reply.piece_bytes : body->size();
  // Runs after Serve has returned, so it holds copies, including a share of the body. With 10
  // bytes, cut_after 6 and piece_bytes 4, it writes 4 bytes at offset 0, then min(6, 2, 4) = 2 at
  // offset 4, and at offset 6 returns false.
  const auto write = [this, body, limit, piece, gap = reply.piece_gap](
                         size_t offset, size_t length, httplib::DataSink& sink) {
    if (offset >= limit) return false;  // cut short: the connection closes
    if (offset > 0 && gap.count() > 0 && !Pause(gap)) return false;
    const size_t n = std::min({length, limit - offset, piece});
    return sink.write(body->data() + offset, n);
  };
  if (!reply.chunked) {
    // The announced length is the full size, not limit, so the client can tell that a cut answer
    // is short.
    res.set_content_provider(body->size(), reply.content_type, write);
    return;
  }
  res.set_chunked_content_provider(reply.content_type,
                                   [write, size = body->size()](size_t offset, httplib::DataSink& sink) {
                                     // A cut answer fails inside write and never reaches done(),
                                     // so the closing chunk is not sent.
                                     if (offset < size) return write(offset, size - offset, sink);
                                     sink.done();
                                     return true;
                                   });
}

}  // namespace hr
