// An in-page stand-in for the native core, for browser and unit tests. It
// answers the IPC scheme exactly as the core does (status, content types,
// plain-text errors), so the real invoke(), Channel and events run unchanged.
// Tests register a handler per command; the event plug-in is built in.
import { createBridge } from './bridge';
import { CHANNEL_PREFIX } from './channel';
import { IPC_ORIGIN } from './invoke';
import { fakeHttpPlugin } from './fake-http';
import type { QuiloIpc } from './ipc';

export interface FakeRequest {
	cmd: string;
	headers: Headers;
	// The raw body of an application/octet-stream request.
	bytes?: Uint8Array;
}

// Returns the answer (a value, or bytes for a raw answer); throws a string
// (or an Error) to fail with that text.
export type FakeHandler = (args: unknown, request: FakeRequest) => unknown;

export interface FakeCall {
	cmd: string;
	args: unknown;
	headers: Record<string, string>;
}

export interface FakeShell {
	handle(cmd: string, handler: FakeHandler): void;
	unhandle(cmd: string): void;
	readonly calls: FakeCall[];
	// The core emitting an event to the page's listeners (all of them, or those of one window label).
	emit(event: string, payload?: unknown, target?: string): void;
	// The core sending a message into a channel given to a command as "__CHANNEL__:<n>".
	send(channel: string, message: unknown): void;
	restore(): void;
	// Where the servers of a browser test really listen: the build's origin
	// (as in its settings) to the stand-in's, read by the settings of a build
	// made for browser tests. Set before the fake installs, by an init script:
	// window.__QUILO_FAKE_ORIGINS__ = { 'http://localhost:8787': 'http://127.0.0.1:41234' }.
	readonly origins: Record<string, string>;
}

interface Listener {
	event: string;
	target: string | null;
	handler: number;
}

declare global {
	interface Window {
		__QUILO_FAKE__?: FakeShell;
		__QUILO_FAKE_ORIGINS__?: Record<string, string>;
	}
}

function plain(status: number, text: string): Response {
	return new Response(text, { status, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
}

function answer(value: unknown): Response {
	if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
		const body = value instanceof Uint8Array ? (value.slice().buffer as ArrayBuffer) : value;
		return new Response(body, {
			status: 200,
			headers: { 'Content-Type': 'application/octet-stream' }
		});
	}
	return new Response(JSON.stringify(value ?? null), {
		status: 200,
		headers: { 'Content-Type': 'application/json' }
	});
}

function requestUrl(input: RequestInfo | URL): string {
	if (typeof input === 'string') return input;
	if (input instanceof URL) return input.href;
	return input.url;
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<Uint8Array> {
	if (body === null || body === undefined) return new Uint8Array();
	if (typeof body === 'string') return new TextEncoder().encode(body);
	if (body instanceof ArrayBuffer) return new Uint8Array(body);
	if (ArrayBuffer.isView(body))
		return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
	return new Uint8Array(await new Response(body).arrayBuffer());
}

export function installFakeShell(target: Window = window, windowLabel = 'main'): FakeShell {
	const bridge: QuiloIpc = target.__QUILO_IPC__ ?? createBridge();
	if (!target.__QUILO_IPC__) {
		Object.defineProperty(target, '__QUILO_IPC__', { value: bridge, configurable: true });
	}
	const handlers = new Map<string, FakeHandler>();
	const calls: FakeCall[] = [];
	const listeners = new Map<number, Listener>();
	let nextEventId = 1;
	let nextEmitId = 1;

	const deliver = (event: string, payload: unknown, to: string | null) => {
		for (const l of [...listeners.values()]) {
			if (l.event !== event) continue;
			if (to !== null && l.target !== null && l.target !== to) continue;
			bridge.dispatch(l.handler, { event, id: nextEmitId++, payload });
		}
	};

	const record = (value: unknown) => value as Record<string, unknown>;
	handlers.set('plugin:event|listen', (args) => {
		const a = record(args);
		const id = nextEventId++;
		listeners.set(id, {
			event: String(a.event),
			target: (a.target as string | null) ?? null,
			handler: Number(a.handler)
		});
		return id;
	});
	handlers.set('plugin:event|unlisten', (args) => {
		listeners.delete(Number(record(args).eventId));
		return null;
	});
	handlers.set('plugin:event|emit', (args) => {
		const a = record(args);
		deliver(String(a.event), a.payload, null);
		return null;
	});
	handlers.set('plugin:event|emit_to', (args) => {
		const a = record(args);
		if (a.target === windowLabel) deliver(String(a.event), a.payload, windowLabel);
		return null;
	});

	const realFetch = target.fetch.bind(target);
	for (const [cmd, handler] of Object.entries(fakeHttpPlugin(realFetch)))
		handlers.set(cmd, handler);
	const fakeFetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
		const url = requestUrl(input);
		if (!url.startsWith(IPC_ORIGIN)) return realFetch(input, init);
		const cmd = decodeURIComponent(url.slice(IPC_ORIGIN.length));
		const headers = new Headers(init.headers);
		const bytes = await bodyBytes(init.body);
		const type = headers.get('Content-Type') ?? '';
		let args: unknown;
		let request: FakeRequest = { cmd, headers };
		if (type.startsWith('application/octet-stream')) {
			args = bytes;
			request = { cmd, headers, bytes };
		} else {
			try {
				args = bytes.length === 0 ? {} : JSON.parse(new TextDecoder().decode(bytes));
			} catch {
				return plain(400, 'invalid args: the body is not JSON');
			}
		}
		calls.push({ cmd, args, headers: Object.fromEntries(headers.entries()) });
		const handler = handlers.get(cmd);
		if (!handler) return plain(400, `Command ${cmd} not found`);
		try {
			return answer(await handler(args, request));
		} catch (error) {
			return plain(400, error instanceof Error ? error.message : String(error));
		}
	};
	target.fetch = fakeFetch as typeof target.fetch;

	const shell: FakeShell = {
		handle: (cmd, handler) => void handlers.set(cmd, handler),
		unhandle: (cmd) => void handlers.delete(cmd),
		calls,
		origins: { ...(target.__QUILO_FAKE_ORIGINS__ ?? {}) },
		emit: (event, payload, to) => deliver(event, payload ?? null, to ?? null),
		send: (channel, message) => {
			if (!channel.startsWith(CHANNEL_PREFIX))
				throw new Error(`not a channel reference: ${channel}`);
			bridge.dispatch(Number(channel.slice(CHANNEL_PREFIX.length)), message);
		},
		restore: () => {
			target.fetch = realFetch;
			delete target.__QUILO_FAKE__;
		}
	};
	target.__QUILO_FAKE__ = shell;
	return shell;
}
