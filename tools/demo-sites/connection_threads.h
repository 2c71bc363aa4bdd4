#pragma once
// A demo site that takes every connection its clients open, as a real site
// does. cpp-httplib's own server turns them away two ways: its listen queue
// holds five connections, so a few more opened at once (fetchers starting
// together on a busy machine) lose their SYN and retry only after a second or
// three; and its pool has a fixed few threads, each kept by an idle kept-alive
// connection until that times out (5 s), so a client holding more connections
// open than the pool has threads waits seconds for an answer.

namespace httplib {
class Server;
}

namespace xinglan::demo {

// A listen queue as long as the system allows and a thread for every
// connection. Call before the server binds.
void ServeEveryConnection(httplib::Server& server);

}  // namespace xinglan::demo
