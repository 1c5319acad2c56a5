// The peer room server for the comparison: rooms of four that relay every "load" message to
// the room's other members, as foursets-server relays a call with the target `others`. The
// transport keeps its defaults (it pings every client every few seconds).
// Usage: node peer-server.js PORT
const { Server, Room } = require("@colyseus/core");
const { WebSocketTransport } = require("@colyseus/ws-transport");

class RelayRoom extends Room {
  onCreate() {
    this.maxClients = 4;
    this.autoDispose = true;
    this.onMessage("load", (client, message) => {
      this.broadcast("load", message, { except: client });
    });
  }
}

const port = Number(process.argv[2] || 2567);
const server = new Server({ transport: new WebSocketTransport() });
server.define("relay", RelayRoom);
server.listen(port, "127.0.0.1").then(() => {
  console.log(`listening on 127.0.0.1:${port}`);
});
