// The call window's transport in a browser: invoke goes through the binding
// the core adds, with the same answers and rejections as over ipc://. The
// core's side is a small stand-in that reads the binding message as the
// native reader does and settles through the installed bridge.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import {
	BINDING_NAME,
	type BindingAnswer,
	createCallTransport,
	installCallBridge
} from './call-bridge';
import { invoke } from './invoke';

interface Sent {
	id: number;
	cmd: string;
	headers: Record<string, string>;
	body?: string;
	bytes?: string;
}

const sent: Sent[] = [];
const answers: Record<string, (message: Sent) => Omit<BindingAnswer, 'id'>> = {
	app_profile: () => ({
		status: 200,
		type: 'application/json',
		body: '{"name":"Ada","store":[1,2]}'
	}),
	call_guard: () => ({ status: 200, type: 'application/json', body: 'null' }),
	reverse: (message) => ({
		status: 200,
		type: 'application/octet-stream',
		body: btoa([...atob(message.bytes ?? '')].reverse().join(''))
	}),
	fails: () => ({ status: 400, type: 'text/plain; charset=utf-8', body: 'Disco pieno' })
};

beforeAll(() => {
	(window as unknown as Record<string, unknown>)[BINDING_NAME] = (text: string) => {
		const message = JSON.parse(text) as Sent;
		sent.push(message);
		const answer = answers[message.cmd]?.(message) ?? {
			status: 400,
			type: 'text/plain; charset=utf-8',
			body: `Command ${message.cmd} not found`
		};
		queueMicrotask(() => window.__QUILO_CALL__?.settle({ id: message.id, ...answer }));
	};
	installCallBridge(window);
});

describe('invoke over the call bridge', () => {
	it('installs both the call transport and the channel bridge once', () => {
		expect(window.__QUILO_CALL__).toBeDefined();
		expect(window.__QUILO_IPC__).toBeDefined();
		const first = window.__QUILO_CALL__;
		installCallBridge(window);
		expect(window.__QUILO_CALL__).toBe(first);
	});

	it('sends JSON arguments as text and resolves the JSON answer, null included', async () => {
		await expect(invoke('app_profile', { scope: 'x' })).resolves.toEqual({
			name: 'Ada',
			store: [1, 2]
		});
		expect(sent.at(-1)).toMatchObject({
			cmd: 'app_profile',
			headers: { 'Content-Type': 'application/json' },
			body: '{"scope":"x"}'
		});
		await expect(invoke('call_guard')).resolves.toBeNull();
	});

	it('sends bytes as base64 with their x- headers and resolves raw answers as bytes', async () => {
		const whole = Uint8Array.of(9, 0, 255, 128, 9);
		const answer = await invoke<ArrayBuffer>('reverse', whole.subarray(1, 4), {
			headers: { 'x-file-name': 'a.bin' }
		});
		expect(answer).toBeInstanceOf(ArrayBuffer);
		expect([...new Uint8Array(answer)]).toEqual([128, 255, 0]);
		expect(sent.at(-1)).toMatchObject({
			headers: { 'Content-Type': 'application/octet-stream', 'x-file-name': 'a.bin' },
			bytes: btoa(String.fromCharCode(0, 255, 128))
		});
		expect(sent.at(-1)?.body).toBeUndefined();
	});

	it('sends a large byte body whole', async () => {
		const big = new Uint8Array(70_000).map((_, at) => at % 251);
		const answer = await invoke<ArrayBuffer>('reverse', big);
		expect(new Uint8Array(answer)).toEqual(big.slice().reverse());
	});

	it.each([
		['a command error', 'fails', 'Disco pieno'],
		['an unknown command', 'no_such', 'Command no_such not found']
	])('rejects with the plain text for %s', async (_name, cmd, text) => {
		await expect(invoke(cmd)).rejects.toBe(text);
	});
});

describe('createCallTransport', () => {
	it('settles each call by its own id, in any order, and ignores answers nobody waits for', async () => {
		const messages: string[] = [];
		const transport = createCallTransport((text) => messages.push(text));
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const first = transport.send({ cmd: 'a', headers: {} });
		const second = transport.send({ cmd: 'b', headers: {} });
		const [one, two] = messages.map((text) => (JSON.parse(text) as { id: number }).id);
		expect(one).not.toBe(two);
		transport.settle({ id: two!, status: 200, type: 'application/json', body: '2' });
		transport.settle({ id: one!, status: 200, type: 'application/json', body: '1' });
		transport.settle({ id: 999, status: 200, type: 'application/json', body: '3' });
		await expect(first).resolves.toMatchObject({ body: '1' });
		await expect(second).resolves.toMatchObject({ body: '2' });
		expect(warn).toHaveBeenCalledOnce();
		warn.mockRestore();
	});
});

describe('closing the call window in the browser', () => {
	const unload = () => {
		const event = new Event('beforeunload', { cancelable: true });
		window.dispatchEvent(event);
		return event.defaultPrevented;
	};

	it('makes the browser ask, so that the page decides, until the page lets its own reload go', () => {
		expect(unload()).toBe(true);
		expect(unload()).toBe(true);
		window.__QUILO_CALL__!.allowUnload();
		expect(unload()).toBe(false);
	});
});
