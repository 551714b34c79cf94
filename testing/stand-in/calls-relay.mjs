// The calls' media relay: one werift peer connection per media session. A
// client pushes its own tracks by name (its offer, the relay's answer), pulls
// the others' tracks by session id and name (the relay adds a send-only
// transceiver per track, offers, and takes the client's answer), and the relay
// forwards the RTP of each pushed track to every pull of it, asking the
// publisher for a fresh key frame whenever a new puller starts or a puller
// lost one. Host candidates include the loopback address, so a relay and a
// browser in a namespace with only "lo" still meet.
import { randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// Loaded with the first media session: stand-ins without calls never need it.
let werift = null;
const load = () =>
	(werift ??= createRequire(fileURLToPath(new URL('../package.json', import.meta.url)))('werift'));

const KINDS = new Set(['audio', 'video', 'screen', 'screen-audio']);
const mediaOf = (kind) => (kind === 'audio' || kind === 'screen-audio' ? 'audio' : 'video');
const description = (value) =>
	value &&
	typeof value === 'object' &&
	typeof value.type === 'string' &&
	typeof value.sdp === 'string'
		? { type: value.type, sdp: value.sdp }
		: null;

// Chromium numbers the mid extension 4 in every section it offers.
const CHROMIUM_MID_ID = 4;
const MID_EXTMAP = /^a=extmap:(\d+)(?:\/\w+)? urn:ietf:params:rtp-hdrext:sdes:mid\r?$/m;

export function createRelay() {
	const sessions = new Map(); // session id -> session

	function peer() {
		const w = load();
		const pc = new w.RTCPeerConnection({
			iceServers: [],
			bundlePolicy: 'max-bundle',
			iceUseIpv6: false,
			iceAdditionalHostAddresses: ['127.0.0.1'],
			codecs: { audio: [w.useOPUS()], video: [w.useVP8()] },
			headerExtensions: { audio: [w.useSdesMid()], video: [w.useSdesMid()] }
		});
		useMidExtensionId(pc, CHROMIUM_MID_ID);
		return pc;
	}

	/**
	 * werift numbers its header extensions one after another (the mid is 1 in
	 * audio and 2 in video), but one bundle has one map: the relay's offers
	 * must name the mid with the number the client gave it, or the client's
	 * own senders meet the same number for two extensions (Chromium stops
	 * the page on it).
	 */
	function useMidExtensionId(pc, id) {
		for (const list of Object.values(pc.config.headerExtensions))
			for (const extension of list) extension.id = id;
	}

	/** The local description once the relay's candidates are in it (the clients do not trickle). */
	async function settled(pc) {
		if (pc.iceGatheringState !== 'complete')
			await new Promise((resolve) => {
				const { unSubscribe } = pc.iceGatheringStateChange.subscribe((state) => {
					if (state !== 'complete') return;
					unSubscribe();
					resolve();
				});
				setTimeout(resolve, 3000);
			});
		return { type: pc.localDescription.type, sdp: pc.localDescription.sdp };
	}

	function session(id) {
		const s = sessions.get(id);
		if (!s) throw new Error('no media session');
		return s;
	}

	/** Runs the session's negotiation steps one after another. */
	function step(s, fn) {
		const run = s.queue.then(fn);
		s.queue = run.catch(() => undefined);
		return run;
	}

	function keyFrame(source) {
		if (mediaOf(source.kind) !== 'video') return;
		const ssrc = source.track.ssrc;
		if (ssrc) void source.receiver.sendRtcpPLI(ssrc).catch(() => undefined);
	}

	/**
	 * Calls `lost` on each picture loss the puller reports for `sender`'s
	 * stream; answers the unsubscribe. werift hands such a report to the
	 * stream its sender SSRC names when it knows one, and Chromium signs its
	 * reports with the SSRC of its own outgoing video: a puller that also
	 * pushes video would never reach the sender, so the relay reads the
	 * transport's RTCP itself.
	 */
	function pictureLost(sender, lost) {
		const w = load();
		const { unSubscribe } = sender.dtlsTransport.onRtcp.subscribe((packet) => {
			if (
				packet.type === w.RtcpPayloadSpecificFeedback.type &&
				packet.feedback?.count === w.PictureLossIndication.count &&
				packet.feedback.mediaSsrc === sender.ssrc
			)
				lost();
		});
		return unSubscribe;
	}

	/** Stops forwarding into the pulls of one pushed track. */
	function unlink(source) {
		for (const pull of [...source.pulls]) pull.stop();
	}

	return {
		open() {
			const id = `s-${randomBytes(8).toString('hex')}`;
			const pc = peer();
			const transceivers = new Set();
			// werift may put a new transceiver in the place of an inactive one and
			// forget the old one: remember all of them, to stop them at the end.
			pc.onTransceiverAdded.subscribe((t) => transceivers.add(t));
			sessions.set(id, {
				id,
				pc,
				transceivers,
				pushed: new Map(),
				queue: Promise.resolve(),
				pulls: new Set()
			});
			return id;
		},

		/** Answers a client offer that adds one or more send-only tracks. */
		push(id, offer, tracks) {
			const s = session(id);
			const remote = description(offer);
			const list = Array.isArray(tracks) ? tracks : [];
			if (!remote || remote.type !== 'offer' || list.length === 0) throw new Error('bad push');
			for (const t of list)
				if (
					typeof t?.trackName !== 'string' ||
					!t.trackName ||
					typeof t.mid !== 'string' ||
					!KINDS.has(t.kind)
				)
					throw new Error('bad track');
			return step(s, async () => {
				const mid = MID_EXTMAP.exec(remote.sdp);
				if (mid) useMidExtensionId(s.pc, Number(mid[1]));
				await s.pc.setRemoteDescription(remote);
				await s.pc.setLocalDescription(await s.pc.createAnswer());
				for (const t of list) {
					const transceiver = s.pc.getTransceivers().find((x) => x.mid === t.mid);
					if (!transceiver) throw new Error(`no transceiver for mid ${t.mid}`);
					const old = s.pushed.get(t.trackName);
					if (old) unlink(old);
					s.pushed.set(t.trackName, {
						trackName: t.trackName,
						kind: t.kind,
						mid: t.mid,
						receiver: transceiver.receiver,
						track: transceiver.receiver.track,
						pulls: new Set()
					});
				}
				return settled(s.pc);
			});
		},

		/** Stops the pushed tracks of `mids` and answers the client's offer that turns them off. */
		close(id, mids, offer) {
			const s = session(id);
			const remote = description(offer);
			if (!remote || remote.type !== 'offer') throw new Error('bad close');
			const gone = new Set(Array.isArray(mids) ? mids.map(String) : []);
			return step(s, async () => {
				for (const [name, source] of s.pushed)
					if (gone.has(source.mid)) {
						unlink(source);
						s.pushed.delete(name);
					}
				await s.pc.setRemoteDescription(remote);
				await s.pc.setLocalDescription(await s.pc.createAnswer());
				return settled(s.pc);
			});
		},

		/** Adds a send-only transceiver per wanted track and offers them. */
		pull(id, tracks) {
			const s = session(id);
			const list = Array.isArray(tracks) ? tracks : [];
			return step(s, async () => {
				const w = load();
				const answered = [];
				const started = [];
				for (const t of list) {
					const sessionId = String(t?.sessionId ?? '');
					const trackName = String(t?.trackName ?? '');
					const source = sessions.get(sessionId)?.pushed.get(trackName);
					if (!source || sessionId === id) {
						answered.push({ sessionId, trackName, errorCode: 'not found' });
						continue;
					}
					const local = new w.MediaStreamTrack({ kind: mediaOf(source.kind) });
					const transceiver = s.pc.addTransceiver(local, { direction: 'sendonly' });
					answered.push({ sessionId, trackName, transceiver });
					started.push({ source, local, transceiver });
				}
				if (started.length === 0)
					return { tracks: answered.map(({ transceiver, ...t }) => t), renegotiate: false };
				await s.pc.setLocalDescription(await s.pc.createOffer());
				const offer = await settled(s.pc);
				for (const { source, local, transceiver } of started) {
					// Each puller gets its own copy: the sender rewrites the header in place.
					const { unSubscribe } = source.track.onReceiveRtp.subscribe((rtp) => {
						const copy = rtp.clone();
						copy.header.extensions = [];
						local.writeRtp(copy);
					});
					const lost = pictureLost(transceiver.sender, () => keyFrame(source));
					const pull = {
						stop() {
							unSubscribe();
							lost();
							s.pulls.delete(pull);
							source.pulls.delete(pull);
						}
					};
					source.pulls.add(pull);
					s.pulls.add(pull);
				}
				setTimeout(() => started.forEach(({ source }) => keyFrame(source)), 300);
				return {
					tracks: answered.map(({ transceiver, ...t }) =>
						transceiver ? { ...t, mid: transceiver.mid } : t
					),
					renegotiate: true,
					offer
				};
			});
		},

		/** The client's answer to the relay's last offer. */
		renegotiate(id, answer) {
			const s = session(id);
			const remote = description(answer);
			if (!remote || remote.type !== 'answer') throw new Error('bad answer');
			return step(s, () => s.pc.setRemoteDescription(remote));
		},

		/** The session's pushed tracks, as the call state lists them. */
		tracksOf(id) {
			return [...(sessions.get(id)?.pushed.values() ?? [])].map((t) => ({
				trackName: t.trackName,
				kind: t.kind
			}));
		},

		drop(id) {
			const s = sessions.get(id);
			if (!s) return;
			sessions.delete(id);
			for (const source of s.pushed.values()) unlink(source);
			for (const pull of [...s.pulls]) pull.stop();
			// Closing stops only the transceivers still listed and not already
			// marked stopped by an answer; the RTCP loops of the others would run
			// on and keep the process alive.
			for (const t of new Set([...s.transceivers, ...s.pc.getTransceivers()])) {
				t.receiver.stop();
				t.sender.stop();
			}
			Promise.resolve()
				.then(() => s.pc.close())
				.catch(() => undefined);
		},

		dropAll() {
			for (const id of [...sessions.keys()]) this.drop(id);
		}
	};
}
