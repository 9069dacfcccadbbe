// The receiver's control page: draws what the receiver sends over the WebSocket and sends
// back what the operator presses. Nothing here decides anything: the receiver does.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const token = params.get("token") || "";
  // The key stays in the cookie the page set; the address bar no longer shows it.
  if (token) history.replaceState(null, "", location.pathname);

  const rows = document.getElementById("rows");
  const link = document.getElementById("link");
  const statusLine = document.getElementById("status");
  const errorLine = document.getElementById("error");
  const meterIncoming = document.getElementById("meterIncoming");
  const meterOutgoing = document.getElementById("meterOutgoing");
  const incoming = document.getElementById("incoming");
  const lostAudio = document.getElementById("lostAudio");
  const confirmRemove = document.getElementById("confirmRemove");
  const confirmText = document.getElementById("confirmText");

  // For whoever watches the page (and its tests): what arrived, and when.
  const page = (window.tessavo = { state: null, history: [], meters: null, clicks: [] });
  let socket = null;
  let pendingRemoval = null;
  let refused = false;

  function setLink(text, kind) {
    link.textContent = text;
    link.className = "link link-" + kind;
  }

  function button(kind, onPress) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "btn-" + kind;
    b.addEventListener("click", (event) => {
      event.stopPropagation();
      onPress();
    });
    return b;
  }

  function setButton(b, label, pressed, enabled) {
    b.textContent = label;
    if (pressed !== null) b.setAttribute("aria-pressed", pressed ? "true" : "false");
    b.disabled = !enabled;
  }

  function send(action, id) {
    page.clicks.push({ action: action, id: id, at: Date.now() });
    if (socket && socket.readyState === WebSocket.OPEN)
      socket.send(JSON.stringify({ action: action, id: id }));
  }

  // A row's elements stay while it is redrawn, so a press never lands on a replaced one.
  function makeRow(number) {
    const li = document.createElement("li");
    li.id = "row" + number;
    const parts = { li: li, row: null };
    parts.number = document.createElement("span");
    parts.number.className = "number";
    parts.picture = document.createElement("img");
    parts.picture.className = "picture";
    parts.picture.alt = "";
    parts.picture.addEventListener("error", () => {
      if (!parts.picture.src.endsWith("/user.svg")) parts.picture.src = "user.svg";
    });
    const who = document.createElement("div");
    who.className = "who";
    parts.name = document.createElement("span");
    parts.name.className = "name";
    parts.tally = document.createElement("span");
    parts.tally.className = "tally";
    parts.tally.textContent = "ON AIR";
    parts.delay = document.createElement("span");
    who.append(parts.name, parts.tally, parts.delay);
    const actions = document.createElement("div");
    actions.className = "actions";
    const user = () => parts.row && !parts.row.empty;
    parts.onAir = button("on-air", () => { if (user()) send("on-air", parts.row.id); });
    parts.cue = button("cue", () => {
      if (user()) send(parts.row.cue ? "cue-off" : "cue-on", parts.row.id);
    });
    parts.mute = button("mute", () => {
      if (user()) send(parts.row.mute ? "unmute" : "mute", parts.row.id);
    });
    parts.remove = button("remove", () => {
      if (!user()) return;
      pendingRemoval = parts.row.id;
      confirmText.textContent = "Remove " + parts.row.name + " from the receiver?";
      confirmRemove.showModal();
    });
    actions.append(parts.onAir, parts.cue, parts.mute, parts.remove);
    li.append(parts.number, parts.picture, who, actions);
    // A tap on a user's row puts the user on air, as in the window.
    li.addEventListener("click", () => {
      if (user() && !parts.row.onAir) send("on-air", parts.row.id);
    });
    return parts;
  }

  function drawRow(parts, row, muteShown) {
    parts.row = row;
    const user = !row.empty;
    parts.li.className = "row" + (user ? "" : " empty") + (row.onAir ? " on-air" : "");
    if (user) parts.li.dataset.id = row.id;
    else delete parts.li.dataset.id;
    parts.number.textContent = row.number;
    const picture = row.picture || "user.svg";
    if (parts.picture.getAttribute("src") !== picture) parts.picture.src = picture;
    parts.name.textContent = row.name;
    parts.tally.hidden = !row.onAir;
    parts.delay.className = "delay " + (row.delayTone || "default");
    parts.delay.textContent = !user ? "" : row.delayText +
      (row.delayMs === null || row.delayMs === undefined ? "" : " (" + row.delayMs + " ms)");
    setButton(parts.onAir, row.onAir ? "On air" : "Put on air", row.onAir === true,
      user && !row.onAir);
    setButton(parts.cue, "Cue", row.cue === true, user);
    setButton(parts.mute, "Mute", row.mute === true, user);
    parts.mute.hidden = !muteShown;
    setButton(parts.remove, "Remove", null, user);
  }

  const drawn = [];

  function drawState(state) {
    page.state = state;
    page.history.push({ at: Date.now(), state: state });
    if (page.history.length > 100) page.history.shift();
    state.rows.forEach((row, i) => {
      if (!drawn[i]) {
        drawn[i] = makeRow(i + 1);
        rows.appendChild(drawn[i].li);
      }
      drawRow(drawn[i], row, state.muteShown);
    });
    while (drawn.length > state.rows.length) drawn.pop().li.remove();
    statusLine.textContent = state.status;
    lostAudio.hidden = !state.lostAudio;
    incoming.classList.toggle("error", state.lostAudio);
  }

  function drawMeters(meters) {
    page.meters = meters;
    meterIncoming.value = meters.incoming === null ? 0 : meters.incoming;
    meterOutgoing.value = meters.outgoing;
  }

  function showError(text) {
    errorLine.textContent = text;
    errorLine.hidden = false;
    clearTimeout(showError.timer);
    showError.timer = setTimeout(() => { errorLine.hidden = true; }, 5000);
  }

  confirmRemove.addEventListener("close", () => {
    if (confirmRemove.returnValue === "remove" && pendingRemoval) send("remove", pendingRemoval);
    pendingRemoval = null;
  });

  function open() {
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    const query = token ? "?token=" + encodeURIComponent(token) : "";
    socket = new WebSocket(scheme + location.host + "/socket" + query);
    socket.addEventListener("open", () => setLink("Connected", "open"));
    socket.addEventListener("message", (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (message.type === "state") drawState(message);
      else if (message.type === "meters") drawMeters(message);
      else if (message.type === "error") showError(message.text);
    });
    socket.addEventListener("close", (event) => {
      socket = null;
      if (event.code === 1008) {
        refused = true;
        setLink("Not allowed", "lost");
        showError(event.reason || "The receiver refused this page.");
        return;
      }
      setLink("Connection lost: trying again...", "lost");
      if (!refused) setTimeout(open, 2000);
    });
  }

  open();
})();
