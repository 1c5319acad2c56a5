// The load client for the peer server, measuring as foursets-load does: N rooms of four
// clients, each client sending R messages a second to the three others for S seconds once every
// client is in its room; latency from sending to each delivery, in buckets of 10 us up to 1 s.
// Prints one JSON line per run in foursets-load's form; with --sweep, the largest room count
// whose p99 is within --p99-ms.
// Usage: node peer-load.js --server ws://HOST:PORT (--rooms N | --sweep N1,N2,...) --rate R
//        --seconds S [--server-pid PID] [--p99-ms B] [--rooms-per-process K]
// A client process (one Node.js thread) takes K rooms; by default as many as receive about
// 3,000 messages a second, so that the clients are not what limits the latency.
const { fork } = require("child_process");
const fs = require("fs");

const kBucketMicros = 10;
const kBuckets = 100000;
const kPad = "p".repeat(40);  // a message of about the size of foursets' relayed call

function nowMicros() {
  return Number(process.hrtime.bigint() / 1000n);
}

// --- a child: the rooms [begin, end) ---
async function child(opts) {
  const { Client } = require("colyseus.js");
  const client = new Client(opts.server);
  const histogram = new Uint32Array(kBuckets);
  let sent = 0;
  let deliveries = 0;
  let errors = 0;
  let sending = false;
  const members = [];
  for (let r = opts.begin; r < opts.end; ++r) {
    try {
      const first = await client.create("relay");
      const room = [first];
      for (let s = 1; s < 4; ++s)
        room.push(await client.joinById(first.roomId));
      for (const m of room) {
        m.onMessage("load", (msg) => {
          if (!sending)
            return;
          const micros = nowMicros() - msg.s;
          const b = Math.min(Math.max(Math.floor(micros / kBucketMicros), 0), kBuckets - 1);
          histogram[b]++;
          deliveries++;
        });
        m.onLeave(() => {
          if (sending)
            errors++;
        });
        members.push(m);
      }
    } catch (e) {
      errors += 4;
    }
  }
  process.send({ ready: true });
  process.on("message", (msg) => {
    if (!msg.go)
      return;
    sending = true;
    const period = 1000 / opts.rate;
    const endAt = Date.now() + opts.seconds * 1000;
    for (const m of members) {
      const send = () => {
        if (Date.now() >= endAt)
          return false;
        m.send("load", { s: nowMicros(), p: kPad });
        sent++;
        return true;
      };
      setTimeout(() => {
        if (!send())
          return;
        const timer = setInterval(() => {
          if (!send())
            clearInterval(timer);
        }, period);
      }, Math.random() * period);
    }
    setTimeout(() => {
      sending = false;
      process.send({ sent, deliveries, errors, clients: members.length, histogram: Array.from(histogram) });
      for (const m of members)
        m.leave(true).catch(() => {});
      setTimeout(() => process.exit(0), 500);
    }, opts.seconds * 1000 + 1500);
  });
}

// --- the parent ---
function cpuSeconds(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return (Number(f[11]) + Number(f[12])) / 100;  // utime, stime in ticks of 1/100 s
  } catch (e) {
    return -1;
  }
}

function peakRssKb(pid) {
  try {
    const m = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) : -1;
  } catch (e) {
    return -1;
  }
}

function quantile(histogram, q) {
  let total = 0;
  for (const n of histogram)
    total += n;
  if (total === 0)
    return 0;
  const rank = Math.floor(q * (total - 1)) + 1;
  let seen = 0;
  for (let i = 0; i < histogram.length; ++i) {
    seen += histogram[i];
    if (seen >= rank)
      return ((i + 1) * kBucketMicros) / 1000;
  }
  return (histogram.length * kBucketMicros) / 1000;
}

function runRooms(opts, rooms) {
  return new Promise((resolve) => {
    const processes = Math.max(1, Math.ceil(rooms / opts.roomsPerProcess));
    const children = [];
    let ready = 0;
    let done = 0;
    const total = { clients: 0, sent: 0, deliveries: 0, errors: 0, histogram: new Float64Array(kBuckets) };
    let cpuBefore = -1;
    for (let i = 0; i < processes; ++i) {
      const begin = Math.floor((rooms * i) / processes);
      const end = Math.floor((rooms * (i + 1)) / processes);
      const c = fork(__filename, [JSON.stringify({ ...opts, begin, end })], { stdio: "inherit" });
      c.on("message", (msg) => {
        if (msg.ready) {
          if (++ready === processes) {
            cpuBefore = opts.serverPid ? cpuSeconds(opts.serverPid) : -1;
            for (const k of children)
              k.send({ go: true });
          }
          return;
        }
        total.clients += msg.clients;
        total.sent += msg.sent;
        total.deliveries += msg.deliveries;
        total.errors += msg.errors;
        msg.histogram.forEach((n, b) => (total.histogram[b] += n));
        if (++done === processes) {
          const cpuAfter = opts.serverPid ? cpuSeconds(opts.serverPid) : -1;
          total.serverCpu = cpuBefore >= 0 && cpuAfter >= 0 ? cpuAfter - cpuBefore : -1;
          total.peakRss = opts.serverPid ? peakRssKb(opts.serverPid) : -1;
          resolve(total);
        }
      });
      c.on("exit", (code) => {
        if (code !== 0 && done < processes) {
          total.errors += 1;
        }
      });
      children.push(c);
    }
  });
}

function print(rooms, seconds, t) {
  const parts = [
    `"rooms": ${rooms}`, `"clients": ${t.clients}`, `"calls_sent": ${t.sent}`,
    `"deliveries": ${t.deliveries}`, `"deliveries_per_second": ${(t.deliveries / seconds).toFixed(1)}`,
    `"p50_ms": ${quantile(t.histogram, 0.5).toFixed(3)}`, `"p99_ms": ${quantile(t.histogram, 0.99).toFixed(3)}`,
    `"p999_ms": ${quantile(t.histogram, 0.999).toFixed(3)}`, `"errors": ${t.errors}`,
  ];
  if (t.serverCpu >= 0) {
    parts.push(`"server_cpu_seconds": ${t.serverCpu.toFixed(2)}`);
    if (t.deliveries > 0)
      parts.push(`"server_cpu_s_per_million_deliveries": ${((t.serverCpu * 1e6) / t.deliveries).toFixed(3)}`);
  }
  if (t.peakRss >= 0) {
    parts.push(`"server_peak_rss_kb": ${t.peakRss}`);
    if (t.clients > 0)
      parts.push(`"server_peak_rss_kb_per_client": ${(t.peakRss / t.clients).toFixed(2)}`);
  }
  console.log(`{${parts.join(", ")}}`);
}

async function parent() {
  const args = process.argv.slice(2);
  const opt = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : fallback;
  };
  const opts = {
    server: opt("--server"),
    rate: Number(opt("--rate", "1")),
    seconds: Number(opt("--seconds", "10")),
    serverPid: Number(opt("--server-pid", "0")),
    roomsPerProcess: Number(opt("--rooms-per-process", "0")),
  };
  if (!(opts.roomsPerProcess >= 1))
    opts.roomsPerProcess = Math.max(1, Math.floor(3000 / (12 * opts.rate)));
  const bound = Number(opt("--p99-ms", "10"));
  const sweep = opt("--sweep");
  const steps = sweep ? sweep.split(",").map(Number) : [Number(opt("--rooms"))];
  if (!opts.server || steps.some((n) => !(n >= 1))) {
    console.error("error: --server and --rooms or --sweep are required");
    process.exit(2);
  }
  let capacity = 0;
  for (const rooms of steps) {
    const t = await runRooms(opts, rooms);
    print(rooms, opts.seconds, t);
    if (t.errors > 0 || t.deliveries === 0 || quantile(t.histogram, 0.99) > bound)
      break;
    capacity = rooms;
    await new Promise((r) => setTimeout(r, 2000));
  }
  if (sweep)
    console.log(`{"sweep_p99_ms_bound": ${bound.toFixed(3)}, "largest_rooms_within": ${capacity}}`);
  process.exit(0);
}

if (process.send) {
  child(JSON.parse(process.argv[2])).catch((e) => {
    console.error(e);
    process.exit(1);
  });
} else {
  parent();
}
