// The run log alone, for the stream benchmark: the fake shell stands in for
// the core, then the component is mounted with nothing else of the app.
import { mount } from 'svelte';
import { installFakeShell } from '$lib/shell/fake';
import '../page.css';
import RunLogBench from './RunLogBench.svelte';

const fake = installFakeShell();
(window as unknown as { __QUILO_FAKE__: unknown }).__QUILO_FAKE__ = fake;
mount(RunLogBench, { target: document.getElementById('bench')! });
