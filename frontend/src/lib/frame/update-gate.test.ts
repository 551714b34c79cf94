import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateGate } from './update-gate.svelte';
import type { DownloadEvent, UpdateOffer, Updater } from './updater';

afterEach(() => vi.restoreAllMocks());

function gateWith(events: DownloadEvent[], outcome: { install?: unknown; restart?: unknown } = {}) {
	const seen: number[] = [];
	let gate!: UpdateGate;
	const offer: UpdateOffer = {
		version: '0.0.54',
		currentVersion: '0.0.53',
		body: 'Novità',
		async downloadAndInstall(onEvent) {
			for (const event of events) {
				onEvent?.(event);
				seen.push(gate.received);
			}
			if (outcome.install) throw outcome.install;
		}
	};
	const restart = vi.fn(async () => {
		if (outcome.restart) throw outcome.restart;
	});
	const updater: Updater = { check: async () => offer, restart };
	gate = new UpdateGate(updater);
	return { gate, restart, seen };
}

describe('update gate', () => {
	it('shows an offer, counts the progress and restarts once installed', async () => {
		const { gate, restart, seen } = gateWith([
			{ event: 'Started', data: { contentLength: 3_145_728 } },
			{ event: 'Progress', data: { chunkLength: 1_048_576 } },
			{ event: 'Progress', data: { chunkLength: 524_288 } },
			{ event: 'Finished' }
		]);
		expect(await gate.check()).toBe(true);
		await gate.install();
		expect(seen).toEqual([0, 1_048_576, 1_572_864, 1_572_864]);
		expect(gate.totalMb).toBe(3);
		expect(gate.receivedMb).toBe(1.5);
		expect(restart).toHaveBeenCalledOnce();
	});

	it('an offer without a length keeps the total at 0', async () => {
		const { gate } = gateWith([
			{ event: 'Started', data: {} },
			{ event: 'Progress', data: { chunkLength: 10 } }
		]);
		await gate.check();
		await gate.install();
		expect(gate.total).toBe(0);
	});

	it.each([
		[
			'install',
			{ install: new Error('the update signature is not valid') },
			'the update signature is not valid'
		],
		['restart', { restart: 'cannot restart /x' }, 'cannot restart /x']
	])('a failed %s returns to the prompt with the message', async (_step, outcome, message) => {
		const { gate } = gateWith([], outcome);
		await gate.check();
		await gate.install();
		expect(gate.installing).toBe(false);
		expect(gate.error).toBe(message);
		expect(gate.offer).not.toBeNull();
	});

	it('a failed check is logged and lets the routing go on', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		const gate = new UpdateGate({
			check: async () => {
				throw 'offline';
			},
			restart: async () => undefined
		});
		expect(await gate.check()).toBe(false);
		expect(warn).toHaveBeenCalledWith('Update check failed', 'offline');
	});
});
