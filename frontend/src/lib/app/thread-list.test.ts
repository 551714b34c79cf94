// A request of the list mounted in a document: its preview line.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { texts } from '$lib/texts';
import type { Thread } from './requests-api';
import ThreadRow from './ThreadRow.svelte';

const thread = (id: string, over: Partial<Thread>): Thread => ({
	id,
	subject: `Subject ${id}`,
	status: 'open',
	unread: false,
	lastMessageAt: 1_780_000_000,
	lastAuthor: null,
	snippet: '',
	messageCount: 1,
	...over
});

afterEach(() => {
	document.body.innerHTML = '';
});

describe('the thread list', () => {
	it.each([
		[
			'en',
			'a customer',
			{ name: 'Anna Rossi', role: 'client' },
			'Anna Rossi: Non trovo la fattura'
		],
		[
			'en',
			'the team',
			{ name: 'Marta Team', role: 'admin' },
			'Marta Team · Quilo: Non trovo la fattura'
		],
		[
			'it',
			'the team',
			{ name: 'Marta Team', role: 'admin' },
			'Marta Team · Quilo: Non trovo la fattura'
		],
		['en', 'nobody', null, 'Non trovo la fattura']
	] as const)('(%s) shows the last author %s with its separators', (locale, _, author, preview) => {
		texts.set(locale);
		const list = mount(ThreadRow, {
			target: document.body,
			props: {
				t: thread('t1', { lastAuthor: author, snippet: 'Non trovo la fattura' }),
				current: false,
				now: Date.now(),
				onpick: () => undefined
			}
		});
		flushSync();
		// As a browser draws it: runs of white space become one space.
		const text = document.querySelector('[data-thread="t1"] .line-clamp-2')?.textContent ?? '';
		expect(text.replace(/\s+/g, ' ').trim()).toBe(preview);
		unmount(list);
	});
});
