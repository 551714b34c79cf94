// The module screen mounted in a document: a view that throws is contained in
// its tab and reported once; the other tabs keep working.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BlocksEnv } from './env';
import ModuleScreen from './ModuleScreen.svelte';
import { registerBlockView } from './registry';
import { SectionNav } from './section-nav.svelte';
import ThrowingView from './testing/ThrowingView.svelte';
import type { Block } from './types';

registerBlockView('throws', ThrowingView);

const block = (key: string, type: string): Block => ({
	key,
	type,
	title: { it: key, en: key },
	description: {},
	visibility: 'client_write'
});

function env(reportError: (message: string, stack?: string) => void): BlocksEnv {
	return {
		api: {
			get: async (_c: string, _i: string, key: string) => ({
				block: block(key, key === 'bad' ? 'throws' : 'notes'),
				items: [],
				role: 'client',
				me: 'c1',
				canWrite: false,
				canMoveAll: false
			})
		} as unknown as BlocksEnv['api'],
		platform: { reportError } as unknown as BlocksEnv['platform']
	};
}

const settle = async () => {
	for (let i = 0; i < 5; i++) {
		await new Promise((r) => setTimeout(r, 0));
		flushSync();
	}
};

afterEach(() => {
	document.body.innerHTML = '';
});

describe('the module screen', () => {
	it('shows the load error for a view that throws, reports it once, and keeps other tabs working', async () => {
		const reportError = vi.fn();
		const nav = new SectionNav();
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const screen = mount(ModuleScreen, {
			target: document.body,
			props: {
				companyId: '42',
				instance: 'm1',
				blocks: [block('bad', 'throws'), block('notes', 'notes')],
				role: 'client',
				env: env(reportError),
				nav
			}
		});
		await settle();
		expect(document.querySelector('[data-testid="load-error"]')?.textContent?.trim()).toBe(
			"We can't load this block."
		);
		expect(reportError).toHaveBeenCalledTimes(1);
		expect(reportError.mock.calls[0]![0]).toBe('block bad: cannot draw bad');
		expect(errors).toHaveBeenCalledWith('block bad', expect.any(Error));
		expect(nav.sections.map((s) => s.value)).toEqual(['bad', 'notes']);

		nav.value = 'notes';
		await settle();
		expect(document.querySelector('[data-testid="notes-view"]')).not.toBeNull();
		nav.value = 'bad';
		await settle();
		expect(document.querySelector('[data-testid="load-error"]')).not.toBeNull();
		expect(reportError).toHaveBeenCalledTimes(1);
		unmount(screen);
		expect(nav.sections).toEqual([]);
		errors.mockRestore();
	});

	it('shows the no-blocks text and the coming-soon text for a type without a view', async () => {
		const nav = new SectionNav();
		const target = document.body;
		const empty = mount(ModuleScreen, {
			target,
			props: { companyId: '42', instance: 'm2', blocks: [], role: 'client', env: env(vi.fn()), nav }
		});
		await settle();
		expect(target.textContent).toContain('This module has no blocks to show yet.');
		unmount(empty);
		const soon = mount(ModuleScreen, {
			target,
			props: {
				companyId: '42',
				instance: 'm3',
				blocks: [block('p', 'whiteboard')],
				role: 'client',
				env: env(vi.fn()),
				nav
			}
		});
		await settle();
		expect(target.textContent).toContain('This block arrives with one of the next app updates.');
		unmount(soon);
	});
});
