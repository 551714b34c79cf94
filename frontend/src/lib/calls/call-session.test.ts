import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toCall, type CallRecord } from './calls-api';
import {
	CallSession,
	loudness,
	qualityOf,
	trackName,
	type Meter,
	type SessionDeps
} from './call-session.svelte';
import type { SocketLike } from './ring.svelte';

const ID = '0123abcd-0000-4000-8000-000000000001';

class FakeSocket implements SocketLike {
	readyState = 1;
	sent: string[] = [];
	closedWith: [number?, string?] | null = null;
	onopen: SocketLike['onopen'] = null;
	onmessage: SocketLike['onmessage'] = null;
	onclose: SocketLike['onclose'] = null;
	onerror: SocketLike['onerror'] = null;
	send(data: string) {
		this.sent.push(data);
	}
	close(code?: number, reason?: string) {
		this.readyState = 3;
		this.closedWith = [code, reason];
	}
	push(message: unknown) {
		this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
	}
	requests() {
		return this.sent
			.filter((s) => s !== 'ping')
			.map((s) => JSON.parse(s) as Record<string, unknown>);
	}
	serverClose(code: number) {
		this.readyState = 3;
		this.onclose?.({ code });
	}
}

const fakePeer = () =>
	({
		close: vi.fn(),
		ontrack: null,
		onconnectionstatechange: null,
		addTransceiver: () => ({ mid: '0', sender: { replaceTrack: vi.fn() } }),
		createOffer: async () => ({ type: 'offer', sdp: 'o' }),
		setLocalDescription: async () => undefined,
		setRemoteDescription: async () => undefined,
		getStats: async () => new Map()
	}) as unknown as RTCPeerConnection;

function world(
	options: {
		peer?: boolean;
		join?: () => Promise<unknown>;
		meter?: (track: MediaStreamTrack) => Meter | null;
	} = {}
) {
	const sockets: FakeSocket[] = [];
	const joins: string[] = [];
	const call = toCall({
		id: ID,
		company: '42',
		kind: 'ring',
		createdBy: { id: 's' }
	}) as CallRecord;
	const deps: SessionDeps = {
		api: {
			join: async (id) => {
				joins.push(id);
				if (options.join) await options.join();
				return { call, me: { id: 'me', team: false }, iceServers: [], ticket: 'tk' };
			}
		},
		socket: () => {
			const s = new FakeSocket();
			sockets.push(s);
			return s;
		},
		peer: options.peer === false ? null : () => fakePeer(),
		media: {
			getUserMedia: async () => {
				throw new Error('denied');
			},
			getDisplayMedia: async () => {
				throw new Error('denied');
			},
			enumerateDevices: async () => []
		},
		now: () => Date.now(),
		sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
		log: () => undefined,
		meter: options.meter ?? (() => null)
	};
	const states: string[] = [];
	const session = new CallSession(ID, { onstate: () => states.push(session.phase) }, deps);
	return { session, sockets, joins, states };
}

/** Joins and answers hello and the "session" request. */
async function live(w: ReturnType<typeof world>) {
	const joined = w.session.join();
	await vi.waitFor(() => expect(w.sockets).toHaveLength(1));
	const socket = w.sockets[0]!;
	socket.push({ t: 'hello' });
	await vi.waitFor(() => expect(socket.requests().some((r) => r.t === 'session')).toBe(true));
	const rid = socket.requests().find((r) => r.t === 'session')!.rid;
	socket.push({ rid, ok: true });
	await joined;
	return socket;
}

describe('CallSession', () => {
	beforeEach(() => vi.useRealTimers());
	afterEach(() => vi.useRealTimers());

	it('ends at once as "failed" without peer connections, before joining', async () => {
		const w = world({ peer: false });
		await w.session.join();
		expect(w.session.phase).toBe('ended');
		expect(w.session.endReason).toBe('failed');
		expect(w.joins).toEqual([]);
		expect(w.sockets).toEqual([]);
	});

	it.each([404, 409])('a join answered %i ends the call', async (status) => {
		const w = world({
			join: async () => Promise.reject(Object.assign(new Error('x'), { status }))
		});
		await w.session.join();
		expect(w.session.endReason).toBe('ended');
		expect(w.sockets).toEqual([]);
	});

	it('goes live after hello and the session request, then takes state and notices', async () => {
		const w = world();
		const socket = await live(w);
		expect(w.session.phase).toBe('live');
		expect(socket.requests().at(-1)).toEqual({ t: 'media', mic: true, cam: false, screen: false });
		socket.push('not json');
		socket.push({ rid: 999, ok: true });
		socket.push({ t: 'mystery' });
		socket.push({
			t: 'state',
			call: { id: ID, title: 'Sito' },
			people: [{ id: 'me', name: 'Me' }, { id: 'a', name: 'Anna', mic: true }, { name: 'no id' }],
			ringing: [{ name: 'Bruno' }],
			recording: { name: 'Marta' }
		});
		expect(w.session.people.map((p) => p.id)).toEqual(['me', 'a']);
		expect(w.session.ringing).toEqual([{ name: 'Bruno' }]);
		expect(w.session.recording).toEqual({ name: 'Marta' });
		expect(w.session.call?.title).toBe('Sito');
		socket.push({ t: 'declined', id: 7 });
		socket.push({ t: 'missed' });
		expect(w.session.notices.map((n) => [n.kind, n.ids])).toEqual([
			['declined', ['7']],
			['missed', []]
		]);
		expect(w.states).toEqual(['live']);
	});

	it.each([
		['cancelled', 'cancelled'],
		['missed', 'missed'],
		['done', 'ended']
	])('"ended" with status %s ends with %s', async (status, reason) => {
		const w = world();
		const socket = await live(w);
		socket.push({ t: 'ended', status });
		expect(w.session.endReason).toBe(reason);
		expect(w.session.phase).toBe('ended');
	});

	it('a close with 4001 ends as "replaced"', async () => {
		const w = world();
		const socket = await live(w);
		socket.serverClose(4001);
		expect(w.session.endReason).toBe('replaced');
	});

	it('leaving twice sends one request and keeps the first reason', async () => {
		const w = world();
		const socket = await live(w);
		const first = w.session.leave();
		const second = w.session.leave(true);
		const leave = socket.requests().filter((r) => r.t === 'leave' || r.t === 'end');
		expect(leave).toHaveLength(1);
		socket.push({ rid: leave[0]!.rid, ok: true });
		await Promise.all([first, second]);
		expect(w.session.endReason).toBe('left');
	});

	it('a lost socket while live reconnects, and gives up as "failed" after 2 minutes', async () => {
		let clock = 0;
		const w = world({ join: async () => Promise.reject(new Error('offline')) });
		(w.session as unknown as { deps: SessionDeps }).deps.now = () => clock;
		(w.session as unknown as { deps: SessionDeps }).deps.sleep = async (ms) => {
			clock += ms;
		};
		await w.session.join();
		await vi.waitFor(() => expect(w.session.phase).toBe('ended'));
		expect(w.session.endReason).toBe('failed');
		expect(clock).toBeGreaterThan(120_000);
		expect(clock).toBeLessThan(135_000);
	});
});

describe('who speaks', () => {
	afterEach(() => vi.useRealTimers());

	/** 512 samples swinging `swing` around the middle: a loudness of swing / 128. */
	const samples = (swing: number) =>
		Uint8Array.from({ length: 512 }, (_, i) => 128 + (i % 2 ? swing : -swing));
	const track = (id: string) =>
		({ id, readyState: 'live', stop: () => undefined }) as unknown as MediaStreamTrack;
	const stream = (t: MediaStreamTrack) =>
		({ getAudioTracks: () => [t], getTracks: () => [t] }) as unknown as MediaStream;

	it('a voice speaks while loud within 600 ms; muted people never; ended tracks drop out', async () => {
		vi.useFakeTimers();
		const swing: Record<string, number> = { mine: 10, anna: 10, bruno: 10 };
		const closed: string[] = [];
		const w = world({
			meter: (t) => ({ read: () => samples(swing[t.id] ?? 0), close: () => closed.push(t.id) })
		});
		const socket = await live(w);
		const anna = track('anna');
		w.session.localStream = stream(track('mine'));
		w.session.streams = {
			a: { audio: stream(anna) },
			b: { 'screen-audio': stream(track('bruno')) }
		};
		socket.push({
			t: 'state',
			people: [
				{ id: 'me', name: 'Me', mic: true },
				{ id: 'a', name: 'Anna', mic: true },
				{ id: 'b', name: 'Bruno', mic: false }
			]
		});
		vi.advanceTimersByTime(150);
		expect(w.session.speaking).toEqual({ me: true, a: true, b: false });

		// Quieter than 0.04 (5 / 128): still speaking until 600 ms after the last loud moment.
		swing.anna = 5;
		const before = w.session.speaking;
		vi.advanceTimersByTime(450);
		expect(w.session.speaking).toBe(before);
		vi.advanceTimersByTime(150);
		expect(w.session.speaking.a).toBe(false);

		// The own microphone off counts as silence.
		w.session.setMic(false);
		vi.advanceTimersByTime(600);
		expect(w.session.speaking.me).toBe(false);

		// A received voice whose track ended loses its meter and its entry.
		(anna as { readyState: string }).readyState = 'ended';
		vi.advanceTimersByTime(150);
		expect(closed).toEqual(['anna']);
		expect(w.session.speaking).toEqual({ me: false, b: false });

		w.session.end('left');
		expect(closed.sort()).toEqual(['anna', 'bruno', 'mine']);
	});

	it.each([
		[0, 0],
		[128, 1],
		[64, 0.5]
	])('samples swinging %i around the middle have a loudness of %d', (swing, expected) => {
		expect(loudness(samples(swing))).toBeCloseTo(expected);
	});
});

describe('session helpers', () => {
	it('names own tracks safely', () => {
		const name = trackName('gid://shopify/Customer/7', 'audio', () => 0.5);
		expect(name).toMatch(/^gidshopifyCustomer7-audio-[a-z0-9]{8}$/);
		expect(trackName('x'.repeat(80), 'video').length).toBe(64);
	});

	it.each([
		[null, 0, 0, 'unknown'],
		[0.1, 0, 100, 'good'],
		[0.1, 3, 97, 'fair'],
		[0.5, 0, 100, 'fair'],
		[0.7, 0, 100, 'poor'],
		[0.1, 10, 90, 'poor'],
		[null, 0, 50, 'good']
	])('rtt %s, lost %i, received %i: %s', (rtt, lost, received, expected) => {
		expect(qualityOf(rtt, lost, received)).toBe(expected);
	});
});

describe('switching devices', () => {
	/** Tracks and streams as far as the session uses them. */
	const track = (kind: 'audio' | 'video', deviceId: string) => ({
		kind,
		deviceId,
		enabled: true,
		stop: vi.fn(),
		getSettings: () => ({ deviceId })
	});
	type FakeTrack = ReturnType<typeof track>;
	class FakeStream {
		constructor(readonly tracks: FakeTrack[]) {}
		getTracks = () => this.tracks;
		getAudioTracks = () => this.tracks.filter((t) => t.kind === 'audio');
		getVideoTracks = () => this.tracks.filter((t) => t.kind === 'video');
	}
	beforeEach(() => vi.stubGlobal('MediaStream', FakeStream));
	afterEach(() => vi.unstubAllGlobals());

	function withDevices() {
		const w = world();
		const asked: MediaStreamConstraints[] = [];
		const refuse = { now: false };
		(w.session as unknown as { deps: SessionDeps }).deps.media.getUserMedia = async (c) => {
			asked.push(c!);
			if (refuse.now) throw new Error('NotAllowedError');
			const audio = c?.audio ? [track('audio', exactId(c.audio) || 'mic-1')] : [];
			const video = c?.video ? [track('video', exactId(c.video) || 'cam-1')] : [];
			return new FakeStream([...audio, ...video]) as unknown as MediaStream;
		};
		return { ...w, asked, refuse };
	}
	const exactId = (c: boolean | MediaTrackConstraints | undefined) =>
		typeof c === 'object' ? ((c.deviceId as { exact?: string } | undefined)?.exact ?? '') : '';
	const tracksOf = (s: CallSession) =>
		(s.localStream as unknown as FakeStream).tracks.map((t) => `${t.kind}:${t.deviceId}`);

	it('a new microphone replaces the old one, keeps the camera and stays muted', async () => {
		const w = withDevices();
		await w.session.startMedia(true);
		const [oldMic] = (w.session.localStream as unknown as FakeStream).getAudioTracks();
		w.session.setMic(false);
		await w.session.useDevice('audioinput', 'mic-2');
		expect(w.asked.at(-1)).toEqual({
			audio: {
				echoCancellation: true,
				noiseSuppression: true,
				autoGainControl: true,
				deviceId: { exact: 'mic-2' }
			}
		});
		expect(tracksOf(w.session)).toEqual(['audio:mic-2', 'video:cam-1']);
		expect(w.session.micId).toBe('mic-2');
		expect(w.session.localStream!.getAudioTracks()[0]!.enabled).toBe(false);
		expect(oldMic!.stop).toHaveBeenCalled();
	});

	it('a camera chosen while it is off is only remembered; turning it on uses it', async () => {
		const w = withDevices();
		await w.session.startMedia(false);
		const before = w.asked.length;
		await w.session.useDevice('videoinput', 'cam-2');
		expect([w.asked.length, w.session.camId]).toEqual([before, 'cam-2']);
		await w.session.setCam(true);
		expect(exactId(w.asked.at(-1)!.video)).toBe('cam-2');
		expect(tracksOf(w.session)).toEqual(['audio:mic-1', 'video:cam-2']);
	});

	it('a refused device throws and leaves the own stream as it was', async () => {
		const w = withDevices();
		await w.session.startMedia(true);
		w.refuse.now = true;
		await expect(w.session.useDevice('videoinput', 'cam-2')).rejects.toThrow('NotAllowedError');
		expect(tracksOf(w.session)).toEqual(['audio:mic-1', 'video:cam-1']);
	});
});
