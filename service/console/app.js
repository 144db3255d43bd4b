// The lookup console. Every text on the page that comes from the service (and so from
// scanners' uploads) is put in with textContent: nothing here parses data as markup.
"use strict";

(function () {
  const TOKEN_KEY = "velmora.console.token";
  const PER_PAGE = 50;
  const main = document.getElementById("main");
  const banner = document.getElementById("banner");
  let charts = [];

  // ---- small helpers -------------------------------------------------------------------

  // el("td", {class: "num"}, "12", child...): children are nodes or plain text.
  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (name === "class") node.className = value;
      else if (name === "text") node.textContent = value;
      else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
      else node.setAttribute(name, value === true ? "" : String(value));
    }
    for (const child of children.flat()) {
      if (child === undefined || child === null) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  function show(...nodes) {
    for (const chart of charts) chart.destroy();
    charts = [];
    main.replaceChildren(...nodes);
  }

  function say(text, kind) {
    banner.textContent = text;
    banner.className = "banner" + (kind === "info" ? " info" : "");
    banner.hidden = !text;
  }

  const number = new Intl.NumberFormat();
  function count(n) { return number.format(n || 0); }
  function bytes(n) {
    const units = ["B", "KiB", "MiB", "GiB", "TiB"];
    let value = n || 0, unit = 0;
    while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
    return (unit ? value.toFixed(1) : value) + " " + units[unit];
  }
  function when(seconds) {
    if (!seconds) return "–";
    return new Date(seconds * 1000).toLocaleString(undefined, {
      year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
  }
  function shortHash(hash) { return hash.slice(0, 8) + "…" + hash.slice(-6); }
  function isHash(text) { return /^([0-9a-fA-F]{32}|[0-9a-fA-F]{40})$/.test(text); }

  function token() { return sessionStorage.getItem(TOKEN_KEY) || ""; }

  class Refused extends Error {}

  async function api(path, options) {
    const headers = { "Authorization": "Bearer " + token() };
    const init = { method: "GET", headers, credentials: "omit", cache: "no-store" };
    if (options && options.body !== undefined) {
      init.method = "POST";
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(options.body);
    }
    const response = await fetch("/api/v1/" + path, init);
    if (response.status === 401) {
      sessionStorage.removeItem(TOKEN_KEY);
      signIn("The token was refused: it may have been removed.");
      throw new Refused("token refused");
    }
    const data = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(data.error || ("HTTP " + response.status));
    return data;
  }

  function verdictBadge(verdict) {
    const kind = (verdict && verdict.verdict) || "none";
    const label = kind === "bad" ? "known-bad" : kind === "allowed" ? "allowed" : "no verdict";
    return el("span", { class: "badge " + kind, "data-verdict": kind }, label);
  }

  // ---- sign-in -------------------------------------------------------------------------

  function signIn(message) {
    document.getElementById("app").hidden = true;
    document.getElementById("login").hidden = false;
    const error = document.getElementById("login-error");
    error.textContent = message || "";
    error.hidden = !message;
    document.getElementById("token").focus();
  }

  document.getElementById("login-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const input = document.getElementById("token");
    sessionStorage.setItem(TOKEN_KEY, input.value.trim());
    input.value = "";
    await start();
  });

  document.getElementById("sign-out").addEventListener("click", () => {
    sessionStorage.removeItem(TOKEN_KEY);
    show();
    signIn("");
  });

  document.getElementById("search-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const input = document.getElementById("search");
    const text = input.value.trim();
    if (!isHash(text)) { say("Search takes a whole MD5 (32 digits) or SHA-1 (40 digits)."); return; }
    location.hash = "#/file/" + text.toLowerCase();
  });

  async function start() {
    if (!token()) { signIn(""); return; }
    try {
      const session = await api("session");
      document.getElementById("who").textContent = session.token_name;
      document.getElementById("login").hidden = true;
      document.getElementById("app").hidden = false;
      await route();
    } catch (e) {
      if (!(e instanceof Refused)) signIn("The service did not answer: " + e.message);
    }
  }

  // ---- pages ---------------------------------------------------------------------------

  const colors = { lookups: "#4f9cff", findings: "#ff5c6c", unknown: "#f5b84a", grid: "#2a3441", text: "#8b98a9" };

  function chartOptions(stacked) {
    return {
      animation: false, responsive: true, maintainAspectRatio: false,
      interaction: { mode: "index", intersect: false },
      plugins: { legend: { labels: { color: colors.text, boxWidth: 12 } } },
      scales: {
        x: { stacked, ticks: { color: colors.text, maxRotation: 0, autoSkip: true, maxTicksLimit: 8 },
             grid: { color: colors.grid } },
        y: { stacked, beginAtZero: true, ticks: { color: colors.text, precision: 0 }, grid: { color: colors.grid } },
      },
    };
  }

  function hourLabel(seconds) {
    return new Date(seconds * 1000).toLocaleString(undefined, { weekday: "short", hour: "2-digit", minute: "2-digit" });
  }

  function card(label, value, note, tone) {
    return el("div", { class: "card" }, el("div", { class: "label" }, label),
      el("div", { class: "value" + (tone ? " " + tone : "") }, value),
      note ? el("div", { class: "note" }, note) : null);
  }

  async function overview() {
    const data = await api("overview");
    const filter = data.hash_filter || {};
    const filterText = filter.built
      ? (filter.current ? "current" : "rebuilding") + " · " + count(filter.hashes) + " hashes · " + bytes(filter.bytes)
      : "not built";
    const lookupsCanvas = el("canvas", { id: "chart-lookups", "aria-label": "Lookups per hour" });
    const findingsCanvas = el("canvas", { id: "chart-findings", "aria-label": "Findings and unknown files per hour" });
    const top = el("ol", { class: "top-list", id: "top-detections" });
    const most = Math.max(1, ...data.top_detections.map((d) => d.findings));
    for (const detection of data.top_detections) {
      const bar = el("span");
      bar.style.width = Math.round(100 * detection.findings / most) + "%";
      top.append(el("li", {}, el("span", { class: "name" }, detection.name),
        el("span", { class: "muted" }, count(detection.findings)), el("div", { class: "bar" }, bar)));
    }
    if (!data.top_detections.length) top.append(el("li", { class: "muted" }, "No findings in the last 7 days."));

    show(
      el("h1", {}, "Overview", el("span", { class: "muted" }, " · last 7 days")),
      el("div", { class: "cards" },
        card("Lookups", count(data.totals.lookups), "uploads answered"),
        card("Findings", count(data.totals.findings), "known-bad files reported", data.totals.findings ? "bad" : ""),
        card("Unknown files", (data.unknown_files_estimated ? "≈ " : "") + count(data.unknown_files), count(data.totals.unknown_files) + " sightings this week", "warn"),
        card("Lists version", count(data.lists_version), "hash filter " + filterText),
        card("Database", data.database.engine, bytes(data.database.size_bytes))),
      el("div", { class: "grid" },
        el("div", { class: "stack" },
          el("section", { class: "panel" }, el("h2", {}, "Lookups per hour"),
            el("div", { class: "chart-box" }, lookupsCanvas)),
          el("section", { class: "panel" }, el("h2", {}, "Findings and unknown files per hour"),
            el("div", { class: "chart-box" }, findingsCanvas))),
        el("section", { class: "panel" }, el("h2", {}, "Top detections"), top)));

    const labels = data.hours.map((h) => hourLabel(h.hour));
    if (typeof Chart === "undefined") { say("The charts could not be drawn (Chart.js did not load)."); return; }
    charts.push(new Chart(lookupsCanvas, {
      type: "line",
      data: { labels, datasets: [{ label: "Lookups", data: data.hours.map((h) => h.lookups),
        borderColor: colors.lookups, backgroundColor: "rgba(79,156,255,.15)", fill: true, pointRadius: 0, borderWidth: 2, tension: .25 }] },
      options: chartOptions(false),
    }));
    // Findings are far fewer than unknown files: a line on an axis of their own.
    const options = chartOptions(false);
    options.scales.findings = { position: "right", beginAtZero: true, grid: { drawOnChartArea: false },
      ticks: { color: colors.findings, precision: 0 } };
    charts.push(new Chart(findingsCanvas, {
      type: "bar",
      data: { labels, datasets: [
        { type: "line", label: "Findings", data: data.hours.map((h) => h.findings), yAxisID: "findings",
          borderColor: colors.findings, backgroundColor: colors.findings, pointRadius: 0, borderWidth: 2, tension: .25 },
        { label: "Unknown files", data: data.hours.map((h) => h.unknown_files), backgroundColor: "rgba(245,184,74,.75)" }] },
      options,
    }));
    main.dataset.ready = "overview";
  }

  const SORTS = [["times_seen", "Times seen"], ["first_seen", "First seen"], ["last_seen", "Last seen"]];

  function fileRow(file) {
    const key = file.sha1 || file.md5;
    return el("tr", { "data-key": key },
      el("td", {}, el("a", { href: "#/file/" + key, class: "mono", title: key }, shortHash(key))),
      el("td", { class: "num" }, count(file.times_seen)),
      el("td", { class: "text" }, file.company),
      el("td", { class: "text" }, file.product),
      el("td", { class: "text hide-narrow" }, file.version),
      el("td", { class: "text hide-narrow" }, file.signer),
      el("td", { class: "num hide-narrow" }, bytes(file.size)),
      el("td", { class: "when hide-narrow" }, when(file.first_seen)),
      el("td", { class: "when" }, when(file.last_seen)));
  }

  function fileTable(files, sort, order, onSort) {
    const head = el("tr", {}, el("th", {}, "File"));
    const columns = [["times_seen", "Seen", "num"], [null, "Company"], [null, "Product"],
      [null, "Version", "hide-narrow"], [null, "Signer", "hide-narrow"], [null, "Size", "num hide-narrow"],
      ["first_seen", "First seen", "hide-narrow"], ["last_seen", "Last seen"]];
    for (const [key, label, cls] of columns) {
      if (key && onSort) {
        const active = key === sort;
        const arrow = active ? (order === "desc" ? " ▼" : " ▲") : "";
        head.append(el("th", { class: cls },
          el("button", { class: "sort" + (active ? " active" : ""), "data-sort": key, onclick: () => onSort(key) }, label + arrow)));
      } else {
        head.append(el("th", { class: cls }, label));
      }
    }
    const body = el("tbody", {}, files.map(fileRow));
    if (!files.length) body.append(el("tr", {}, el("td", { colspan: 9, class: "empty" }, "No unknown files.")));
    return el("div", { class: "table-wrap" }, el("table", { id: "unknown-table" }, el("thead", {}, head), body));
  }

  async function unknownFiles(params) {
    const sort = SORTS.some(([key]) => key === params.get("sort")) ? params.get("sort") : "times_seen";
    const order = params.get("order") === "asc" ? "asc" : "desc";
    const page = Math.max(1, parseInt(params.get("page") || "1", 10) || 1);
    const data = await api("unknown?sort=" + sort + "&order=" + order + "&page=" + page + "&per_page=" + PER_PAGE);
    const go = (next) => {
      const query = new URLSearchParams({ sort: next.sort || sort, order: next.order || order, page: next.page || 1 });
      location.hash = "#/unknown?" + query.toString();
    };
    const onSort = (key) => go({ sort: key, order: key === sort && order === "desc" ? "asc" : "desc" });
    const select = el("select", { id: "sort-select", "aria-label": "Sort by", onchange: (e) => go({ sort: e.target.value }) },
      SORTS.map(([key, label]) => el("option", { value: key, selected: key === sort }, label)));
    const direction = el("button", { id: "order-toggle", onclick: () => go({ order: order === "desc" ? "asc" : "desc" }) },
      order === "desc" ? "Highest first" : "Lowest first");
    show(
      el("h1", {}, "Unknown files"),
      el("p", { class: "muted" }, "Files no list knows, as the fleet's scanners sent them. Open one to give it a verdict."),
      el("div", { class: "toolbar" }, el("label", { for: "sort-select", class: "muted" }, "Sort by"), select, direction,
        el("span", { class: "spacer" }), el("span", { class: "muted", id: "page-number" }, "Page " + page)),
      fileTable(data.files, sort, order, onSort),
      el("div", { class: "pager" },
        el("button", { id: "prev-page", disabled: page <= 1, onclick: () => go({ page: page - 1 }) }, "‹ Previous"),
        el("button", { id: "next-page", disabled: !data.has_more, onclick: () => go({ page: page + 1 }) }, "Next ›")));
    main.dataset.ready = "unknown:" + sort + ":" + order + ":" + page;
  }

  async function filePage(hash) {
    const data = await api("files/" + encodeURIComponent(hash));
    const file = data.files[0];
    const nameInput = el("input", { id: "verdict-name", placeholder: "Detection name, e.g. Trojan.Win32.Example",
      maxlength: 259, spellcheck: "false", value: data.verdict.verdict === "bad" ? data.verdict.name : "" });
    const status = el("p", { id: "verdict-status", class: "muted" });
    const set = async (body) => {
      try {
        const result = await api("files/" + data.hash + "/verdict", { body });
        say("Verdict saved: " + (result.new.verdict === "bad" ? "known-bad as " + result.new.name : result.new.verdict === "allowed" ? "allowed" : "removed") +
            ". Every scanner's next lookup uses it.", "info");
        await filePage(data.hash);
      } catch (e) {
        if (!(e instanceof Refused)) status.textContent = "Not saved: " + e.message;
      }
    };
    const facts = el("dl", { class: "facts" });
    const fact = (label, value, cls) => facts.append(el("dt", {}, label), el("dd", { class: cls }, value));
    fact("Hash", data.hash, "mono");
    if (file) {
      fact("SHA-1", file.sha1 || "–", "mono");
      fact("MD5", file.md5 || "–", "mono");
      fact("Company", file.company || "–");
      fact("Product", file.product || "–");
      fact("Version", file.version || "–");
      fact("Signer", file.signer || "–");
      fact("Size", bytes(file.size));
      fact("Times seen", count(file.times_seen));
      fact("First seen", when(file.first_seen));
      fact("Last seen", when(file.last_seen));
    }
    const others = el("div", { class: "stack" });
    for (const [h, verdict] of Object.entries(data.verdicts)) {
      if (h === data.hash) continue;
      others.append(el("div", {}, el("span", { class: "mono" }, h), " ", verdictBadge(verdict),
        verdict.name ? el("span", { class: "muted" }, " " + verdict.name) : null));
    }
    show(
      el("h1", {}, file ? (file.product || file.company || "Unknown file") : "Hash"),
      el("div", { class: "grid" },
        el("section", { class: "panel" }, el("h2", {}, "File"), file ? facts : el("div", {}, facts,
          el("p", { class: "muted" }, "No scanner has sent a file with this hash as unknown."))),
        el("section", { class: "panel" }, el("h2", {}, "Verdict"),
          el("div", { id: "current-verdict" }, verdictBadge(data.verdict),
            data.verdict.name ? el("span", { class: "mono", id: "current-name" }, " " + data.verdict.name) : null,
            data.verdict.source ? el("span", { class: "muted" }, " · " + data.verdict.source) : null),
          el("div", { class: "verdict-form" }, nameInput,
            el("button", { class: "danger", id: "mark-bad", onclick: () => {
              const name = nameInput.value.trim();
              if (!/^[\x20-\x7e]{1,259}$/.test(name)) { status.textContent = "A name is 1 to 259 printable ASCII characters."; return; }
              set({ verdict: "bad", name });
            } }, "Mark known-bad")),
          el("div", { class: "verdict-form" },
            el("button", { class: "ok", id: "mark-allowed", onclick: () => set({ verdict: "allowed" }) }, "Allow"),
            el("button", { id: "mark-none", disabled: data.verdict.verdict === "none", onclick: () => set({ verdict: "none" }) }, "Remove verdict")),
          status,
          others.childElementCount ? el("div", {}, el("h2", {}, "The file's other hash"), others) : null)));
    main.dataset.ready = "file:" + data.hash + ":" + data.verdict.verdict;
  }

  async function auditPage(params) {
    const page = Math.max(1, parseInt(params.get("page") || "1", 10) || 1);
    const data = await api("audit?page=" + page);
    const verdict = (text) => {
      const bad = text.startsWith("bad:");
      return el("span", {}, verdictBadge({ verdict: bad ? "bad" : text }), bad ? el("span", { class: "mono" }, " " + text.slice(4)) : null);
    };
    const body = el("tbody", {}, data.entries.map((e) => el("tr", {},
      el("td", { class: "when" }, when(e.time)),
      el("td", {}, e.token_name),
      el("td", {}, el("a", { class: "mono", href: "#/file/" + e.hash, title: e.hash }, shortHash(e.hash))),
      el("td", {}, verdict(e.old_verdict)),
      el("td", {}, verdict(e.new_verdict)))));
    if (!data.entries.length) body.append(el("tr", {}, el("td", { colspan: 5, class: "empty" }, "No verdict changes yet.")));
    show(
      el("h1", {}, "Audit log"),
      el("p", { class: "muted" }, "Every verdict change made through the console, newest first."),
      el("div", { class: "table-wrap" }, el("table", { id: "audit-table" },
        el("thead", {}, el("tr", {}, el("th", {}, "Time"), el("th", {}, "Token"), el("th", {}, "Hash"),
          el("th", {}, "Before"), el("th", {}, "After"))), body)),
      el("div", { class: "pager" },
        el("button", { disabled: page <= 1, onclick: () => { location.hash = "#/audit?page=" + (page - 1); } }, "‹ Previous"),
        el("button", { disabled: !data.has_more, onclick: () => { location.hash = "#/audit?page=" + (page + 1); } }, "Next ›")));
    main.dataset.ready = "audit:" + page;
  }

  async function route() {
    const [path, query] = (location.hash.slice(1) || "/overview").split("?");
    const params = new URLSearchParams(query || "");
    const parts = path.split("/").filter(Boolean);
    const page = parts[0] || "overview";
    for (const link of document.querySelectorAll(".nav a")) {
      link.classList.toggle("active", link.dataset.page === page);
    }
    delete main.dataset.ready;
    say("");
    try {
      if (page === "unknown") await unknownFiles(params);
      else if (page === "file" && parts[1] && isHash(parts[1])) await filePage(parts[1].toLowerCase());
      else if (page === "audit") await auditPage(params);
      else await overview();
    } catch (e) {
      if (!(e instanceof Refused)) say("The service did not answer: " + e.message);
    }
  }

  window.addEventListener("hashchange", () => {
    if (!token()) return;
    if (document.getElementById("app").hidden) start();
    else route();
  });
  start();
})();
