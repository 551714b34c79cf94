// A Markdown view mounted in a document: its text is drawn from the first
// frame, as written while the renderer is on its way, formatted once it came.
import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import MarkdownView from './MarkdownView.svelte';

afterEach(() => {
	document.body.innerHTML = '';
});

describe('the Markdown view', () => {
	it('shows the text as written until the renderer comes, then formatted', async () => {
		const view = mount(MarkdownView, {
			target: document.body,
			props: { text: 'The greeting is **too** <b>small</b>\nsecond line', breaks: true }
		});
		flushSync();
		const box = () => document.querySelector('.prose-quilo');
		expect(box()?.textContent).toBe('The greeting is **too** <b>small</b>second line');
		expect(box()?.querySelector('b')).toBeNull();
		expect(box()?.querySelectorAll('br')).toHaveLength(1);

		await vi.waitFor(() => expect(box()?.querySelector('strong')?.textContent).toBe('too'));
		await tick();
		expect(box()?.textContent).toContain('The greeting is too <b>small</b>');
		expect(box()?.querySelector('b')).toBeNull();
		unmount(view);
	});

	it.each([
		['an empty text', ''],
		['a value that is not text', 42]
	])('draws nothing for %s', (_, text) => {
		const view = mount(MarkdownView, { target: document.body, props: { text } });
		flushSync();
		expect(document.querySelector('.prose-quilo')).toBeNull();
		unmount(view);
	});
});
