// The local-preview card alone, for the output benchmark: the fake shell
// stands in for the core, then the card is mounted with nothing else of the app.
import { mount } from 'svelte';
import { installFakeShell } from '$lib/shell/fake';
import '../page.css';
import PreviewBench from './PreviewBench.svelte';

const fake = installFakeShell();
(window as unknown as { __QUILO_FAKE__: unknown }).__QUILO_FAKE__ = fake;
mount(PreviewBench, { target: document.getElementById('bench')! });
