// What every screen family shares to draw itself: import from '$lib/ui'.
// Button, Spinner, Badge and StatusDot are plain components; Field (a
// labelled control), EditDelete (a row's pencil and bin) and ConfirmDialog (the
// question before a deletion) keep forms alike; Dialog,
// Popover and Select wrap bits-ui with the product's look; styles.ts holds the class
// strings for the rare element that cannot be one of these components.
// Family-owned shared pieces (Markdown view, avatars, empty states) live in
// their family's folder and are imported from there.
export { default as Badge } from './Badge.svelte';
export { default as Button } from './Button.svelte';
export { default as ConfirmDialog } from './ConfirmDialog.svelte';
export { default as Dialog } from './Dialog.svelte';
export { default as EditDelete } from './EditDelete.svelte';
export { default as Field } from './Field.svelte';
export { default as Popover } from './Popover.svelte';
export { default as Select } from './Select.svelte';
export { default as Spinner } from './Spinner.svelte';
export { default as StatusDot } from './StatusDot.svelte';
export {
	buttonClass,
	fieldClass,
	floatingClass,
	panelClass,
	type BadgeTone,
	type ButtonSize,
	type ButtonVariant,
	type DotTone
} from './styles';
