// The site builder: its root screen for a `site_builder` module instance, and
// what the hosts' sidebars use to list an instance's projects (the store, whose
// `projects` and `selected` they read and set, and the project mark).
export { default as BuilderScreen } from './BuilderScreen.svelte';
export { default as ProjectIcon } from './ProjectIcon.svelte';
export { projectStoreFor } from './stores';
export type { ProjectStore, ProjectEntry } from './project-store.svelte';
